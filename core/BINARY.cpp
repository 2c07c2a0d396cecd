#include "core/BINARY.h"

#include <algorithm>

#include "core/VellInterface.h"

namespace {

// All size arithmetic is done in 64 bits so that counts near the 32-bit limit
// cannot wrap.
uint64_t bytesFor(uint64_t bits) { return (bits + 7) / 8; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int decodeDigit(char c) {
  int value = hexValue(c);
  if (value < 0) {
    // Letters past F used to slip through as values above 15 and spill into
    // the neighbouring nibble; they are as bad as any other character.
    VELL.error(1002, c);
    return 0;
  }
  return value;
}

const char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

BINARY::BINARY(uint32_t bits) { resize(bits); }

BINARY::BINARY(const uint8_t *bytes, uint32_t count) {
  if (!bytes || count == 0) return;
  count = std::min<uint32_t>(count, UINT32_MAX / 8);
  data_.assign(bytes, bytes + count);
  bits_ = count * 8;
}

void BINARY::resize(uint32_t bits) {
  data_.resize(std::max<uint64_t>(1, bytesFor(bits)), 0);
  bits_ = bits;
}

int BINARY::getBit(uint32_t i) const {
  if (i >= bits_) return 0;
  return (data_[i / 8] >> (7 - i % 8)) & 1;
}

void BINARY::setBit(uint32_t i, int value) {
  if (i >= bits_) {
    if (i == UINT32_MAX) return;
    resize(i + 1);
  }
  uint8_t mask = static_cast<uint8_t>(1u << (7 - i % 8));
  if (value)
    data_[i / 8] |= mask;
  else
    data_[i / 8] &= static_cast<uint8_t>(~mask);
}

uint8_t BINARY::getByte(uint32_t i) const {
  if (i >= bytesFor(bits_)) return 0;
  return data_[i];
}

void BINARY::setByte(uint32_t i, uint8_t value) {
  if (i >= bytesFor(bits_)) {
    uint64_t bits = (static_cast<uint64_t>(i) + 1) * 8;
    if (bits > UINT32_MAX) return;
    resize(static_cast<uint32_t>(bits));
  }
  data_[i] = value;
}

std::string BINARY::toText() const {
  if (bits_ == 0) return "0";
  uint32_t bytes = static_cast<uint32_t>(bytesFor(bits_));
  std::string text;
  text.reserve(2 * static_cast<size_t>(bytes) + 2);
  text.push_back('0');  // the pad digit, known only at the end
  for (uint32_t i = 0; i + 1 < bytes; ++i) {
    text.push_back(kHexDigits[data_[i] >> 4]);
    text.push_back(kHexDigits[data_[i] & 0xF]);
  }
  uint8_t last = data_[bytes - 1];
  int used = static_cast<int>(bits_ - 8 * (bytes - 1));  // 1 to 8
  int nibble;
  if (used > 4) {
    text.push_back(kHexDigits[last >> 4]);
    nibble = last & 0xF;
    used -= 4;
  } else {
    nibble = last >> 4;
  }
  int pad = 4 - used;
  nibble &= ~((1 << pad) - 1) & 0xF;
  text.push_back(kHexDigits[nibble]);
  text[0] = static_cast<char>('0' + pad);
  return text;
}

void BINARY::fromText(const char *text) {
  if (!text || !*text) {
    resize(0);
    return;
  }
  if (text[0] < '0' || text[0] > '3') {
    VELL.error(1003, text[0]);
    return;
  }
  int pad = text[0] - '0';
  const char *digits = text + 1;
  uint64_t length = 0;
  while (digits[length]) ++length;
  if (4 * length > UINT32_MAX + static_cast<uint64_t>(pad)) return;
  // A pad digit with fewer digits behind it than pad bits ("3") would give a
  // negative count; there are simply no bits then.
  uint64_t bits = 4 * length >= static_cast<uint64_t>(pad) ? 4 * length - pad : 0;
  resize(static_cast<uint32_t>(bits));
  for (uint64_t pair = 0; 2 * pair < length; ++pair) {
    int high = decodeDigit(digits[2 * pair]);
    int low = 2 * pair + 1 < length ? decodeDigit(digits[2 * pair + 1]) : 0;
    if (pair < data_.size()) data_[pair] = static_cast<uint8_t>(high << 4 | low);
  }
}

bool BINARY::operator==(const BINARY &other) const {
  if (bits_ != other.bits_) return false;
  for (uint64_t i = 0; i < bits_; i += 8) {
    uint64_t used = std::min<uint64_t>(8, bits_ - i);
    uint8_t mask = static_cast<uint8_t>(0xFF00 >> used);
    if ((data_[i / 8] & mask) != (other.data_[i / 8] & mask)) return false;
  }
  return true;
}
