// The Netpbm family: P1 to P3 as text, P4 to P6 as binary, and P7 (PAM) with grey, grey and
// alpha, RGB or RGBA tuples. Samples are scaled from the file's maximum value to 0–255.

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "base/images/internal.h"

namespace velpra::images::detail {

namespace {

struct Header {
  char kind = '1';
  PixelSize size;
  std::uint32_t max_value = 1;
  unsigned channels = 1;  // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
  std::size_t data_at = 0;
};

bool is_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class Cursor {
 public:
  explicit Cursor(Bytes bytes, std::size_t at = 0) : bytes_(bytes), at_(at) {}

  // Skips white space and "#" comments that run to the end of their line.
  void skip_blank() {
    while (at_ < bytes_.size()) {
      if (bytes_[at_] == '#') {
        while (at_ < bytes_.size() && bytes_[at_] != '\n' && bytes_[at_] != '\r') ++at_;
      } else if (is_space(bytes_[at_])) {
        ++at_;
      } else {
        return;
      }
    }
  }

  // A decimal number after optional blanks; none when there are no digits or it passes 2^32 - 1.
  std::optional<std::uint32_t> number() {
    skip_blank();
    std::uint64_t value = 0;
    const std::size_t start = at_;
    while (at_ < bytes_.size() && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
      value = value * 10 + (bytes_[at_++] - '0');
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    if (at_ == start) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  }

  // A run of non-blank characters after optional blanks.
  std::string_view word() {
    skip_blank();
    const std::size_t start = at_;
    while (at_ < bytes_.size() && !is_space(bytes_[at_])) ++at_;
    return {reinterpret_cast<const char*>(bytes_.data()) + start, at_ - start};
  }

  void skip_line() {
    while (at_ < bytes_.size() && bytes_[at_] != '\n') ++at_;
    if (at_ < bytes_.size()) ++at_;
  }

  // One sample of a P1 file: a single 0 or 1, blanks around it optional.
  std::optional<std::uint32_t> bit() {
    skip_blank();
    if (at_ < bytes_.size() && (bytes_[at_] == '0' || bytes_[at_] == '1'))
      return bytes_[at_++] - '0';
    return std::nullopt;
  }

  bool at_end() const { return at_ >= bytes_.size(); }
  std::size_t position() const { return at_; }
  void advance() { ++at_; }

 private:
  Bytes bytes_;
  std::size_t at_;
};

std::unexpected<CodecError> bad_header(std::string_view what) {
  return corrupt(ImageFormat::Pnm, fmt::format("the header's {} is missing or invalid", what));
}

Result<Header> read_pam_header(Bytes bytes) {
  Header header;
  header.kind = '7';
  Cursor cursor(bytes, 2);
  std::optional<std::uint32_t> width, height, depth, max_value;
  for (;;) {
    const std::string_view key = cursor.word();
    if (key.empty()) return ends_early(ImageFormat::Pnm);
    if (key == "ENDHDR") break;
    if (key == "TUPLTYPE") {
      cursor.skip_line();
      continue;
    }
    std::optional<std::uint32_t>* field = key == "WIDTH"    ? &width
                                          : key == "HEIGHT" ? &height
                                          : key == "DEPTH"  ? &depth
                                          : key == "MAXVAL" ? &max_value
                                                            : nullptr;
    if (field == nullptr)
      return corrupt(ImageFormat::Pnm, fmt::format("unknown header line {}", key));
    *field = cursor.number();
    if (!*field) return bad_header(fmt::format("{} value", key));
  }
  cursor.skip_line();
  if (!width || !height) return bad_header("size");
  if (!depth || *depth < 1 || *depth > 4) return bad_header("depth");
  if (!max_value) return bad_header("maximum value");
  header.size = {*width, *height};
  header.channels = *depth;
  header.max_value = *max_value;
  header.data_at = cursor.position();
  return header;
}

Result<Header> read_header(Bytes bytes) {
  if (bytes.size() < 2) return ends_early(ImageFormat::Pnm);
  const char kind = static_cast<char>(bytes[1]);
  if (kind == '7') return read_pam_header(bytes);
  Header header;
  header.kind = kind;
  header.channels = kind == '3' || kind == '6' ? 3 : 1;
  Cursor cursor(bytes, 2);
  const std::optional<std::uint32_t> width = cursor.number();
  const std::optional<std::uint32_t> height = cursor.number();
  if (!width || !height) return cursor.at_end() ? ends_early(ImageFormat::Pnm) : bad_header("size");
  header.size = {*width, *height};
  if (kind != '1' && kind != '4') {
    const std::optional<std::uint32_t> max_value = cursor.number();
    if (!max_value)
      return cursor.at_end() ? ends_early(ImageFormat::Pnm) : bad_header("maximum value");
    header.max_value = *max_value;
  }
  // Binary data starts after exactly one white-space byte.
  if (cursor.at_end()) return ends_early(ImageFormat::Pnm);
  cursor.advance();
  header.data_at = cursor.position();
  return header;
}

Result<Header> checked_header(Bytes bytes) {
  Result<Header> header = read_header(bytes);
  if (header && (header->max_value == 0 || header->max_value > 65535)) {
    return corrupt(ImageFormat::Pnm, fmt::format("maximum value {}", header->max_value));
  }
  return header;
}

// Sample values in file order, scaled to 0–255; P4's packed bits are read apart.
class Samples {
 public:
  Samples(Bytes bytes, const Header& header)
      : bytes_(bytes), header_(header), cursor_(bytes, header.data_at), at_(header.data_at) {
    scale_.resize(header.max_value + 1);
    for (std::uint32_t v = 0; v <= header.max_value; ++v) {
      scale_[v] = static_cast<std::uint8_t>((v * 255ull + header.max_value / 2) / header.max_value);
    }
  }

  bool text() const { return header_.kind >= '1' && header_.kind <= '3'; }

  // Enough bytes for every sample of a binary file.
  bool complete() const {
    const std::uint64_t width = header_.size.width;
    const std::uint64_t wide = header_.max_value > 255 ? 2 : 1;
    const std::uint64_t row =
        header_.kind == '4' ? (width + 7) / 8 : width * header_.channels * wide;
    return (bytes_.size() - at_) / row >= header_.size.height;
  }

  Result<std::uint8_t> next() {
    Result<std::uint32_t> value = next_value();
    if (!value) return std::unexpected(std::move(value.error()));
    if (header_.kind == '1') return *value ? 0 : 255;  // 1 is black
    return scale_[*value];
  }

  // The next sample as stored, from 0 to the maximum value (a P1 bit: 1 for black).
  Result<std::uint32_t> next_value() {
    std::uint32_t value = 0;
    if (header_.kind == '1') {
      const std::optional<std::uint32_t> bit = cursor_.bit();
      if (!bit) return sample_failure();
      return *bit;
    }
    if (text()) {
      const std::optional<std::uint32_t> number = cursor_.number();
      if (!number) return sample_failure();
      value = *number;
    } else if (header_.max_value > 255) {
      value = std::uint32_t{bytes_[at_]} << 8 | bytes_[at_ + 1];
      at_ += 2;
    } else {
      value = bytes_[at_++];
    }
    if (value > header_.max_value) {
      return corrupt(ImageFormat::Pnm,
                     fmt::format("sample {} is above the maximum {}", value, header_.max_value));
    }
    return value;
  }

 private:
  std::unexpected<CodecError> sample_failure() {
    cursor_.skip_blank();
    return cursor_.at_end() ? ends_early(ImageFormat::Pnm)
                            : corrupt(ImageFormat::Pnm, "a sample is not a number");
  }

  Bytes bytes_;
  const Header& header_;
  Cursor cursor_;
  std::size_t at_;
  std::vector<std::uint8_t> scale_;
};

// P4: one bit per pixel, 1 for black, each row starting on a new byte.
void read_bits(Bytes bytes, const Header& header, RgbaImage& image) {
  const std::size_t row_bytes = (std::size_t{header.size.width} + 7) / 8;
  std::uint8_t* out = image.pixels.data();
  for (std::uint32_t y = 0; y < header.size.height; ++y) {
    const std::uint8_t* row = bytes.data() + header.data_at + y * row_bytes;
    for (std::uint32_t x = 0; x < header.size.width; ++x, out += 4) {
      const std::uint8_t value = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      out[0] = out[1] = out[2] = value;
      out[3] = 255;
    }
  }
}

// A PNG bit depth that holds every sample of `header` as it is: bits for black and white and for
// grey of 2 or 4 bits, 16 bits for a maximum over 255; none where the 8-bit samples the RGBA rows
// give are all there is.
std::optional<std::uint8_t> own_bit_depth(const Header& header) {
  if (header.kind == '1' || header.kind == '4') return 1;
  if (header.max_value > 255) return 16;
  if (header.channels == 1 && header.max_value == 3) return 2;
  if (header.channels == 1 && header.max_value == 15) return 4;
  if (header.channels == 1 && header.max_value == 1) return 1;
  return std::nullopt;
}

// Rows in their own bit depth, read from the file as they are asked for. Samples under 8 bits
// are kept as they are; others are scaled to the full range of their depth.
class PnmRawRows final : public RowSource {
 public:
  PnmRawRows(Bytes bytes, const Header& header, std::uint8_t bit_depth)
      : bytes_(bytes),
        header_(header),
        bit_depth_(bit_depth),
        row_bytes_((std::size_t{header.size.width} * header.channels * bit_depth + 7) / 8),
        samples_(bytes, header_),
        at_(header.data_at) {}

  bool complete() const { return samples_.text() || samples_.complete(); }

  Result<void> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    for (std::uint32_t y = 0; y < rows; ++y, out += row_bytes_) {
      if (auto read = read_row(out); !read) return read;
    }
    return {};
  }

  Result<void> skip_rows(std::uint32_t rows, std::uint32_t) override {
    std::vector<std::uint8_t> scratch(row_bytes_);
    return read_rows(scratch.data(), rows);
  }

  std::uint32_t row_width() const override { return header_.size.width; }

 private:
  Result<void> read_row(std::uint8_t* out) {
    const std::uint32_t width = header_.size.width;
    if (header_.kind == '4') {
      // 1 is black in the file, 0 in a PNG; the bits past the width stay clear.
      const std::uint8_t* in = bytes_.data() + at_;
      for (std::size_t i = 0; i < row_bytes_; ++i) out[i] = static_cast<std::uint8_t>(~in[i]);
      if (width % 8 != 0) out[row_bytes_ - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
      at_ += row_bytes_;
      return {};
    }
    std::fill_n(out, row_bytes_, 0);
    const std::size_t samples = std::size_t{width} * header_.channels;
    for (std::size_t i = 0; i < samples; ++i) {
      Result<std::uint32_t> value = samples_.next_value();
      if (!value) return std::unexpected(std::move(value.error()));
      std::uint32_t v = *value;
      if (header_.kind == '1') v = 1 - v;
      if (bit_depth_ == 16) {
        if (header_.max_value != 65535)
          v = (v * 65535ull + header_.max_value / 2) / header_.max_value;
        out[i * 2] = static_cast<std::uint8_t>(v >> 8);
        out[i * 2 + 1] = static_cast<std::uint8_t>(v & 0xFF);
      } else {
        const std::size_t bit = i * bit_depth_;
        out[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bit_depth_ - bit % 8));
      }
    }
    return {};
  }

  Bytes bytes_;
  Header header_;
  std::uint8_t bit_depth_;
  std::size_t row_bytes_;
  Samples samples_;
  std::size_t at_;
};

}  // namespace

Result<std::optional<RawRows>> pnm_raw_rows(Bytes bytes, const DecodeOptions&) {
  Result<Header> header = checked_header(bytes);
  if (!header) return std::unexpected(std::move(header.error()));
  const std::optional<std::uint8_t> depth = own_bit_depth(*header);
  if (!depth) return std::nullopt;
  RawRows raw;
  raw.layout.bit_depth = *depth;
  const bool grey = header->channels <= 2;
  const bool alpha = header->channels % 2 == 0;
  raw.layout.colour_type = grey ? (alpha ? 4 : 0) : (alpha ? 6 : 2);
  auto rows = std::make_unique<PnmRawRows>(bytes, *header, *depth);
  if (!rows->complete()) return ends_early(ImageFormat::Pnm);
  raw.source = std::move(rows);
  return raw;
}

Result<PixelSize> pnm_size(Bytes bytes) {
  Result<Header> header = checked_header(bytes);
  if (!header) return std::unexpected(std::move(header.error()));
  return header->size;
}

Result<ColourType> pnm_colour(Bytes bytes) {
  Result<Header> header = checked_header(bytes);
  if (!header) return std::unexpected(std::move(header.error()));
  return ColourType{header->channels <= 2, header->channels % 2 == 0};
}

Result<RgbaImage> decode_pnm(Bytes bytes, const DecodeOptions& options) {
  Result<Header> header = checked_header(bytes);
  if (!header) return std::unexpected(std::move(header.error()));
  if (auto fits = check_budget(ImageFormat::Pnm, header->size, 4, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  Samples samples(bytes, *header);
  if (!samples.text() && !samples.complete()) return ends_early(ImageFormat::Pnm);
  RgbaImage image = blank_image(header->size);
  if (header->kind == '4') {
    read_bits(bytes, *header, image);
    return image;
  }
  const std::size_t count = std::size_t{header->size.width} * header->size.height;
  std::uint8_t* out = image.pixels.data();
  for (std::size_t i = 0; i < count; ++i, out += 4) {
    std::array<std::uint8_t, 4> values{0, 0, 0, 255};
    for (unsigned c = 0; c < header->channels; ++c) {
      Result<std::uint8_t> value = samples.next();
      if (!value) return std::unexpected(std::move(value.error()));
      values[c] = *value;
    }
    if (header->channels <= 2) {
      // Grey fills all three colours, and its alpha moves to the end.
      values = {values[0], values[0], values[0], header->channels == 2 ? values[1] : values[3]};
    }
    std::copy(values.begin(), values.end(), out);
  }
  return image;
}

}  // namespace velpra::images::detail
