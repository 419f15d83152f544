#pragma once
// A schema-less Protocol Buffers wire-format reader: splits a byte buffer into (field number,
// value) pairs. The backup import walks Mihon/Tachiyomi messages with it; nested messages are read
// by a new reader over the bytes of a length-delimited field. Nothing is copied or allocated.

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

namespace velpra::proto {

struct Varint {
  std::uint64_t value = 0;
};
// Wire type 1: the eight bytes are skipped; no value is delivered.
struct Fixed64 {};
// Wire type 2: a slice of the reader's buffer.
struct Bytes {
  std::span<const std::byte> data;
};
struct Fixed32 {
  std::uint32_t value = 0;
};
using WireValue = std::variant<Varint, Fixed64, Bytes, Fixed32>;

struct ProtoField {
  std::uint32_t number = 0;  // never 0
  WireValue value;
};

struct End {};
// Malformed input; the reader has moved to the end of its buffer.
struct Malformed {};
using FieldResult = std::variant<ProtoField, End, Malformed>;

class ProtoReader {
 public:
  explicit ProtoReader(std::span<const std::byte> buffer) : buffer_(buffer) {}

  // The next field, the end of the buffer, or a failure after which the reader is at the end.
  FieldResult next_field();

  std::size_t position() const { return position_; }

 private:
  bool read_varint(std::uint64_t& out);

  std::span<const std::byte> buffer_;
  std::size_t position_ = 0;
};

}  // namespace velpra::proto
