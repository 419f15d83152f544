/*
 * Walks a Protocol Buffers buffer one field at a time, moving position_ past the key and then past
 * the value that the key's wire type calls for. A failure moves position_ to the end, so the call
 * after Malformed gives End and a caller's loop terminates.
 */
#include "src/proto/proto_reader.h"

namespace velpra::proto {

// Joins groups of seven bits, lowest first: 0x96 0x01 is 22 + (1 << 7) = 150. On failure out is
// untouched, but bytes are already consumed.
bool ProtoReader::read_varint(std::uint64_t& out) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (position_ >= buffer_.size()) return false;
    const auto byte = static_cast<std::uint8_t>(buffer_[position_++]);
    // Of the tenth byte only the lowest bit fits in 64 bits.
    const std::uint64_t bits = i == 9 ? (byte & 0x01u) : (byte & 0x7Fu);
    value |= bits << (7 * i);
    if ((byte & 0x80u) == 0) {
      out = value;
      return true;
    }
  }
  return false;
}

FieldResult ProtoReader::next_field() {
  if (position_ >= buffer_.size()) return End{};
  auto malformed = [this]() -> FieldResult {
    position_ = buffer_.size();
    return Malformed{};
  };

  const std::size_t key_start = position_;
  std::uint64_t key = 0;
  if (!read_varint(key)) return malformed();
  // Below 2^35 the field number, the key shifted right by three, fits in 32 bits.
  if (position_ - key_start >= 2 && key >= (std::uint64_t{1} << 35)) return malformed();
  const auto wire_type = static_cast<unsigned>(key & 0x07u);
  const std::uint64_t number = key >> 3;
  const std::size_t remaining_after_key = buffer_.size() - position_;

  WireValue value;
  switch (wire_type) {
    case 0: {
      std::uint64_t v = 0;
      if (!read_varint(v)) return malformed();
      value = Varint{v};
      break;
    }
    case 1:
      if (remaining_after_key < 8) return malformed();
      position_ += 8;
      value = Fixed64{};
      break;
    case 2: {
      std::uint64_t length = 0;
      if (!read_varint(length)) return malformed();
      // Compares with what is left, as position_ + length could wrap around.
      if (length > buffer_.size() - position_) return malformed();
      value = Bytes{buffer_.subspan(position_, static_cast<std::size_t>(length))};
      position_ += static_cast<std::size_t>(length);
      break;
    }
    case 5: {
      if (remaining_after_key < 4) return malformed();
      std::uint32_t v = 0;
      for (int i = 0; i < 4; ++i) {
        // Little-endian: the first byte is the lowest.
        v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(buffer_[position_ + i]))
             << (8 * i);
      }
      position_ += 4;
      value = Fixed32{v};
      break;
    }
    // Wire types 3 and 4, the groups, end here too.
    default:
      return malformed();
  }
  // Checked only after the value was consumed, which is harmless since malformed() skips the rest
  // anyway.
  if (number == 0) return malformed();
  return ProtoField{static_cast<std::uint32_t>(number), value};
}

}  // namespace velpra::proto
