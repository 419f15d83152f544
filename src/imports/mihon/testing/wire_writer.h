#pragma once
// Protocol Buffers wire bytes written by hand for the backup tests, and gzip around them.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velpra::imports::mihon::testing {

class Wire {
 public:
  Wire& varint(std::uint32_t field, std::uint64_t value) {
    tag(field, 0);
    put_varint(value);
    return *this;
  }
  Wire& fixed32(std::uint32_t field, std::uint32_t value) {
    tag(field, 5);
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
  }
  Wire& fixed64(std::uint32_t field, std::uint64_t value) {
    tag(field, 1);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
  }
  Wire& text(std::uint32_t field, std::string_view value) {
    tag(field, 2);
    put_varint(value.size());
    out_.append(value);
    return *this;
  }
  Wire& message(std::uint32_t field, const Wire& inner) { return text(field, inner.out_); }
  Wire& packed(std::uint32_t field, std::initializer_list<std::uint64_t> values) {
    Wire inner;
    for (const std::uint64_t v : values) inner.put_varint(v);
    return text(field, inner.out_);
  }
  // Bytes as they are: a std::string keeps its NUL bytes, a literal stops at the first.
  Wire& raw(std::string_view bytes) {
    out_.append(bytes);
    return *this;
  }
  const std::string& bytes() const { return out_; }

 private:
  void tag(std::uint32_t field, int wire_type) {
    put_varint((std::uint64_t{field} << 3) | static_cast<std::uint64_t>(wire_type));
  }
  void put_varint(std::uint64_t value) {
    while (value >= 0x80) {
      out_.push_back(static_cast<char>((value & 0x7F) | 0x80));
      value >>= 7;
    }
    out_.push_back(static_cast<char>(value));
  }
  std::string out_;
};

// One gzip member holding `data`, as `gzip -n -9` writes it.
inline std::string gzip_bytes(std::string_view data) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// One gzip member holding `block` `times` over, deflated a block at a time: a small file of a
// large content that is never held whole.
inline std::string gzip_repeated(std::string_view block, std::size_t times) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out;
  std::string chunk(1 << 16, '\0');
  for (std::size_t i = 0; i < times; ++i) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
    stream.avail_in = static_cast<uInt>(block.size());
    const int flush = i + 1 == times ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
      stream.avail_out = static_cast<uInt>(chunk.size());
      deflate(&stream, flush);
      out.append(chunk.data(), chunk.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

}  // namespace velpra::imports::mihon::testing
