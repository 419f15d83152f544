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

// One gzip member deflated a piece at a time, so that a large content is never held whole.
class GzipStream {
 public:
  explicit GzipStream(int level) {
    deflateInit2(&stream_, level, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;
  ~GzipStream() { deflateEnd(&stream_); }

  // `last` ends the member.
  void feed(std::string_view data, bool last) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream_.avail_in = static_cast<uInt>(data.size());
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(chunk_.data());
      stream_.avail_out = static_cast<uInt>(chunk_.size());
      deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      out_.append(chunk_.data(), chunk_.size() - stream_.avail_out);
    } while (stream_.avail_out == 0);
  }
  std::string take() { return std::move(out_); }

 private:
  z_stream stream_{};
  std::string chunk_ = std::string(std::size_t{1} << 16, '\0');
  std::string out_;
};

// One gzip member holding `data`, as `gzip -n -9` writes it.
inline std::string gzip_bytes(std::string_view data) {
  GzipStream gzip(9);
  gzip.feed(data, true);
  return gzip.take();
}

// One gzip member holding `block` `times` over, deflated a block at a time: a small file of a
// large content that is never held whole.
inline std::string gzip_repeated(std::string_view block, std::size_t times) {
  GzipStream gzip(9);
  for (std::size_t i = 0; i < times; ++i) gzip.feed(block, i + 1 == times);
  return gzip.take();
}

}  // namespace velpra::imports::mihon::testing
