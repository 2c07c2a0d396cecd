/*
 * Checks a bit string whose text form is one pad digit followed by hex digits. Patterns of 0 and 1
 * are built into values bit by bit and read back the same way, so that the tables can compare bits
 * and text in both directions. The other tests cover bad text, growing and shrinking, and copies
 * that keep their own bytes.
 */
#include "core/BINARY.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/core/VellValueTestSupport.h"

namespace {

// "1010 1100 0001" -> the bit string with those bits (blanks ignored).
BINARY bitsOf(const std::string &pattern) {
  BINARY value(0);
  uint32_t i = 0;
  for (char c : pattern) {
    if (c == ' ') continue;
    // Zeros are written too, because setting a bit is what lengthens the value: "0000" must give
    // four bits, not none.
    value.setBit(i++, c == '1');
  }
  return value;
}

std::string patternOf(const BINARY &value) {
  std::string out;
  for (uint32_t i = 0; i < value.bits(); ++i) out.push_back(value.getBit(i) ? '1' : '0');
  return out;
}

TEST(BINARY, TextFormRoundTrips) {
  struct Case {
    const char *bits;
    const char *text;
  };
  // The first digit counts the zeros that fill up the last hex digit: 10111 becomes 1011 1000 with
  // three of them, hence 3B8.
  const Case cases[] = {
      {"", "0"},
      {"1", "38"},
      {"11", "2C"},
      {"101", "1A"},
      {"1111", "0F"},
      {"10111", "3B8"},
      {"1111 1111", "0FF"},
      {"1010 1100 0001", "0AC1"},
      {"0000 0001 1000 0000 1", "301808"},
      {"1100 1010 1111 1110 0001 0010 0011 0100", "0CAFE1234"},
  };
  for (const Case &c : cases) {
    BINARY value = bitsOf(c.bits);
    EXPECT_EQ(value.toText(), c.text) << c.bits;
    BINARY back;
    back.fromText(c.text);
    EXPECT_EQ(back.bits(), value.bits()) << c.text;
    EXPECT_EQ(patternOf(back), patternOf(value)) << c.text;
    EXPECT_EQ(back, value);
  }
  // Pad bits set in the buffer never reach the text.
  BINARY dirty(5);
  // Byte 0 is already in the buffer, so the count stays at 5 and the text shows 1111 1000, not FF.
  dirty.setByte(0, 0xFF);
  EXPECT_EQ(dirty.toText(), "3F8");
}

TEST(BINARY, ReadsTextAndReportsBadCharacters) {
  struct Case {
    const char *text;
    const char *bits;  // expected pattern
    const char *messages;
  };
  // Each hex digit brings four bits and the pad count comes off the end: 2C is 1100 less two, so
  // 11; 31 is 0001 less three, so 0.
  const Case cases[] = {
      {"0", "", ""},
      {"", "", ""},
      {"0ff", "11111111", ""},
      {"2C", "11", ""},
      {"0#1", "00000001", "VELL: warning: Bad hex character '#' for binary value. Using '0'.\n"},
      // A letter past F is as bad as any other; it must not spill into the
      // other nibble of its byte.
      {"01G", "00010000", "VELL: warning: Bad hex character 'G' for binary value. Using '0'.\n"},
      {"0g", "0000", "VELL: warning: Bad hex character 'g' for binary value. Using '0'.\n"},
      // More pad bits than digits leave nothing, not a huge count.
      {"3", "", ""},
      {"31", "0", ""},
  };
  for (const Case &c : cases) {
    velltest::MessageCapture messages;
    // Starts with three bits so that any left over from the old value would show.
    BINARY value = bitsOf("1 0 1");
    value.fromText(c.text);
    EXPECT_EQ(patternOf(value), c.bits) << c.text;
    EXPECT_EQ(messages.text(), c.messages) << c.text;
  }
  BINARY null = bitsOf("1 0 1");
  null.fromText(nullptr);
  EXPECT_EQ(null.bits(), 0u);
}

// A bad hex digit is read as 0, but a bad pad digit refuses the whole text; 4 is valid hex yet
// past the limit of 3.
TEST(BINARY, BadPadDigitLeavesTheValueAsItWas) {
  for (const char *text : {"4A", "x0"}) {
    velltest::MessageCapture messages;
    BINARY value = bitsOf("1 1 0");
    value.fromText(text);
    EXPECT_EQ(patternOf(value), "110") << text;
    EXPECT_EQ(messages.text(), std::string("VELL: warning: Bad first character '") + text[0] +
                                   "' for binary value. Expecting 0-3.\n");
  }
}

TEST(BINARY, GrowsToTheBitsAndBytesItIsGiven) {
  BINARY value(8);
  value.setByte(0, 0xA5);
  // Grows the value from 8 to 21 bits; the skipped bits 8 to 19 must read as 0.
  value.setBit(20, 1);
  EXPECT_EQ(value.bits(), 21u);
  EXPECT_EQ(patternOf(value), "101001010000000000001");
  EXPECT_EQ(value.getByte(0), 0xA5);
  EXPECT_EQ(value.getBit(21), 0);
  EXPECT_EQ(value.getByte(3), 0);

  value.setByte(4, 0x0F);
  EXPECT_EQ(value.bits(), 40u);
  EXPECT_EQ(value.bufferSize(), 5u);
  EXPECT_EQ(value.getByte(4), 0x0F);
  // Bit 0 is the high bit of byte 0, so clearing it turns 0xA5 into 0x25.
  value.setBit(0, 0);
  EXPECT_EQ(value.getByte(0), 0x25);

  value.resize(3);
  EXPECT_EQ(value.bits(), 3u);
  EXPECT_EQ(value.bufferSize(), 1u);
  EXPECT_EQ(value.getByte(1), 0);

  // Counts that would not fit 32 bits are refused, the value untouched.
  value.setBit(UINT32_MAX, 1);
  // This byte would end the value at 2^32 bits, one more than a 32-bit count can hold.
  value.setByte(UINT32_MAX / 8, 1);
  EXPECT_EQ(value.bits(), 3u);
}

TEST(BINARY, ConstructionAndCopies) {
  BINARY empty;
  EXPECT_EQ(empty.bits(), 0u);
  EXPECT_EQ(empty.data(), nullptr);

  BINARY zero(0);
  EXPECT_EQ(zero.bits(), 0u);
  // An explicit size of 0 still has a one-byte buffer, while the default constructor leaves data
  // null.
  EXPECT_EQ(zero.bufferSize(), 1u);

  BINARY twelve(12);
  EXPECT_EQ(twelve.bufferSize(), 2u);
  EXPECT_EQ(twelve.toText(), "0000");

  const uint8_t bytes[] = {0xAC, 0x10};
  BINARY fromBytes(bytes, 2);
  EXPECT_EQ(fromBytes.bits(), 16u);
  EXPECT_EQ(fromBytes.toText(), "0AC10");

  BINARY copy(fromBytes);
  copy.setByte(0, 0);
  EXPECT_EQ(fromBytes.getByte(0), 0xAC);
  copy = empty;
  EXPECT_EQ(copy.bits(), 0u);
  EXPECT_EQ(copy.data(), nullptr);
}

}  // namespace
