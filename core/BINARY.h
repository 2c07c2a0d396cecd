// BINARY is the library's bit-string value: a count of bits and the bytes
// that hold them, the first bit being the most significant bit of the first
// byte.  Its text form is a pad digit ("0" to "3", the number of unused low
// bits in the last hexadecimal digit) followed by ceil(bits / 4) upper-case
// hexadecimal digits: the 12 bits 1010 1100 0001 read "0AC1", the 5 bits
// 10111 read "3B8", no bits at all read "0".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BINARY {
 public:
  // Empty: 0 bits and no buffer.
  BINARY() = default;
  // `bits` zero bits in a buffer of max(1, ceil(bits / 8)) bytes.
  explicit BINARY(uint32_t bits);
  // A copy of `count` bytes (8 x count bits); null or 0 bytes give an empty
  // value.  Counts whose bit count would not fit 32 bits are cut to fit.
  BINARY(const uint8_t *bytes, uint32_t count);

  // Copies take the source's bits and bytes; an empty source leaves the
  // target empty, without a buffer.
  BINARY(const BINARY &other) = default;
  BINARY &operator=(const BINARY &other) = default;
  BINARY(BINARY &&other) noexcept = default;
  BINARY &operator=(BINARY &&other) noexcept = default;

  // The number of bits.
  uint32_t bits() const { return bits_; }
  // The bytes (ceil(bits / 8) of them, at least one while a buffer exists),
  // or null when there is no buffer.  Valid until the value changes size.
  const uint8_t *data() const { return data_.empty() ? nullptr : data_.data(); }
  uint8_t *data() { return data_.empty() ? nullptr : data_.data(); }
  // The number of bytes in the buffer (0 without one).
  uint32_t bufferSize() const { return static_cast<uint32_t>(data_.size()); }

  // Sets the bit count and reallocates the buffer to max(1, ceil(bits / 8))
  // bytes; the bytes kept keep their value, new bytes are zero.
  void resize(uint32_t bits);

  // Bit `i`, 0 or 1; 0 when i >= bits().
  int getBit(uint32_t i) const;
  // Sets bit `i` to 1 for any non-zero value, else to 0, first growing the
  // value to i + 1 bits when i >= bits().  A bit beyond the largest count
  // (i == UINT32_MAX) is refused and nothing changes.
  void setBit(uint32_t i, int value);
  // Byte `i`; 0 beyond the last byte that holds bits.
  uint8_t getByte(uint32_t i) const;
  // Stores byte `i`, first growing the value to 8 x (i + 1) bits when it
  // lies beyond the last byte.  A byte whose bit count would not fit 32 bits
  // is refused and nothing changes.
  void setByte(uint32_t i, uint8_t value);

  // The text form (see the top of this file).
  std::string toText() const;
  // Reads the text form.  A null or empty text makes the value 0 bits long.
  // A first character outside "0" to "3" reports warning 1003 and leaves the
  // value unchanged; a pad digit larger than the digits' bits makes the value
  // empty.  Hexadecimal digits are read in either case; any other character
  // reports warning 1002 and counts as 0.  A text too long for a 32-bit bit
  // count leaves the value unchanged.
  void fromText(const char *text);

  // Same bit count and the same bits (pad bits of the last byte ignored).
  bool operator==(const BINARY &other) const;
  bool operator!=(const BINARY &other) const { return !(*this == other); }

 private:
  uint32_t bits_ = 0;
  std::vector<uint8_t> data_;
};
