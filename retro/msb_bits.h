#pragma once
// Bits written most significant first into whole bytes, as the Mega Drive
// compressions store their fields.
#include <cstdint>
#include <vector>

namespace qrl::codec {

class MsbBitWriter {
 public:
  explicit MsbBitWriter(std::vector<uint8_t>& out) : out_(out) {}
  // The low `bits` bits of `value`, the highest first.
  void Put(uint32_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) {
      acc_ = uint8_t(acc_ << 1 | (value >> i & 1u));
      if (++held_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        held_ = 0;
      }
    }
  }
  // A part-filled last byte, padded with zero bits.
  void Flush() {
    if (held_ > 0) out_.push_back(uint8_t(acc_ << (8 - held_)));
    acc_ = 0;
    held_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint8_t acc_ = 0;
  uint32_t held_ = 0;
};

}  // namespace qrl::codec
