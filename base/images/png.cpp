/*
 * Reads and writes PNG through libspng. Reading begins in open_png, which limits chunk memory and
 * reads the header; from there come the size, the colour type, a whole RGBA picture, or a
 * RowSource giving RGBA or raw rows from the top down. Writing goes through PngRowWriter: start
 * sets up the encoder, write_rows or write_raw_rows feeds it until the picture's height is
 * reached, and finish checks that the file is complete and returns it, unless a sink took the
 * bytes along the way. spng's error codes leave as CodecError values.
 */
#include "base/images/png.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/images/internal.h"

namespace velpra::images {

namespace detail {
// Not in the anonymous namespace: PngRowWriter::State, a class of the header, holds a context.
struct PngContextDeleter {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
}  // namespace detail

namespace {

using Context = std::unique_ptr<spng_ctx, detail::PngContextDeleter>;

// spng_get_png_buffer hands its malloc'd buffer over to the caller, so it has to go back through
// free, not delete.
struct BufferDeleter {
  void operator()(void* buffer) const { std::free(buffer); }
};

// Input that stops too soon is told apart from damaged input: spng has one end code for its data
// and one for its I/O, and both mean a file cut short.
std::unexpected<CodecError> png_failure(int code) {
  if (code == SPNG_EOF || code == SPNG_IO_EOF) return detail::ends_early(ImageFormat::Png);
  return detail::corrupt(ImageFormat::Png, spng_strerror(code));
}

// A reading context over the bytes (or, given, the file) with its header read.
detail::Result<Context> open_png(detail::Bytes bytes, std::uint64_t cache_limit, spng_ihdr& ihdr,
                                 std::FILE* file = nullptr) {
  Context context(spng_ctx_new(0));
  if (!context) return detail::corrupt(ImageFormat::Png, "no memory for the decoder");
  // Ancillary chunks are held in memory while reading; keep them inside the same budget.
  int code = spng_set_chunk_limits(context.get(), static_cast<std::size_t>(cache_limit),
                                   static_cast<std::size_t>(cache_limit));
  if (code == 0) {
    code = file != nullptr ? spng_set_png_file(context.get(), file)
                           : spng_set_png_buffer(context.get(), bytes.data(), bytes.size());
  }
  // This is the first call that reads the input, so a wrong signature or a bad header shows up
  // here. On failure the unique_ptr frees the context.
  if (code == 0) code = spng_get_ihdr(context.get(), &ihdr);
  if (code != 0) return png_failure(code);
  return context;
}

// Encoding errors carry no image format, unlike the decoding errors above.
std::unexpected<CodecError> encode_failure(std::string detail) {
  return std::unexpected(CodecError{CodecErrorKind::EncodeFailed, std::nullopt, std::move(detail)});
}

}  // namespace

namespace detail {

// Only the header is read, so the size comes back without decoding a pixel and says nothing about
// whether the rest of the file is sound.
Result<PixelSize> png_size(Bytes bytes) {
  spng_ihdr ihdr{};
  Result<Context> context = open_png(bytes, kDecodeByteBudget, ihdr);
  if (!context) return std::unexpected(std::move(context.error()));
  return PixelSize{ihdr.width, ihdr.height};
}

// Goes by the header's colour type and the transparency chunk, not by pixels: an indexed PNG
// counts as not grey even when its palette holds only greys.
Result<ColourType> png_colour(Bytes bytes) {
  spng_ihdr ihdr{};
  Result<Context> context = open_png(bytes, kDecodeByteBudget, ihdr);
  if (!context) return std::unexpected(std::move(context.error()));
  spng_trns trns{};
  // The decode expands a transparent colour into alpha.
  const bool transparent_colour = spng_get_trns(context->get(), &trns) == 0;
  const auto type = ihdr.color_type;
  return ColourType{
      type == SPNG_COLOR_TYPE_GRAYSCALE || type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
      type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
          transparent_colour};
}

Result<RgbaImage> decode_png(Bytes bytes, const DecodeOptions& options) {
  spng_ihdr ihdr{};
  Result<Context> context = open_png(bytes, options.byte_budget, ihdr);
  if (!context) return std::unexpected(std::move(context.error()));
  const PixelSize size{ihdr.width, ihdr.height};
  // A 16-bit picture is budgeted at 12 bytes a pixel because two buffers are alive at once: 8
  // bytes of RGBA16 samples and 4 of the RGBA8 result. Other depths decode straight into the 4.
  const bool wide = ihdr.bit_depth == 16;
  // 16-bit samples are decoded whole and rounded to 8 bits here: spng's own 8-bit output cuts
  // the low byte instead of rounding.
  if (auto fits = check_budget(ImageFormat::Png, size, wide ? 12 : 4, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  // Allocated only after the budget check, so a small file whose header claims a huge size is
  // refused before it can ask for the memory.
  RgbaImage image = blank_image(size);
  if (!wide) {
    const int code = spng_decode_image(context->get(), image.pixels.data(), image.pixels.size(),
                                       SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (code != 0) return png_failure(code);
    return image;
  }
  std::vector<std::uint16_t> samples(image.pixels.size());
  // spng takes the buffer length in bytes, hence twice the number of 16-bit samples.
  const int code = spng_decode_image(context->get(), samples.data(), samples.size() * 2,
                                     SPNG_FMT_RGBA16, SPNG_DECODE_TRNS);
  if (code != 0) return png_failure(code);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Scales 0..65535 to 0..255 with rounding: 511 gives (130305 + 32767) / 65535 = 2, where
    // cutting the low byte would give 1. The largest sum, 16744192, fits 32 bits.
    image.pixels[i] = static_cast<std::uint8_t>((samples[i] * 255u + 32767u) / 65535u);
  }
  return image;
}

namespace {

// RGBA rows decoded on demand from a PNG that is not interlaced. start must succeed before
// read_rows, and rows come strictly in order, since the spng context keeps the position.
class PngRows final : public RowSource {
 public:
  PngRows(Context context, const spng_ihdr& ihdr)
      : context_(std::move(context)), width_(ihdr.width), wide_(ihdr.bit_depth == 16) {
    if (wide_) samples_.resize(std::size_t{width_} * 4);
  }

  // With the progressive flag and no output buffer this only prepares the decoder; the pixels come
  // later, row by row, in read_rows.
  Result<void> start() {
    const int code = spng_decode_image(context_.get(), nullptr, 0,
                                       wide_ ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8,
                                       SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE);
    if (code != 0) return png_failure(code);
    return {};
  }

  // The caller's buffer must hold rows × width × 4 bytes. When a row fails, the rows before it
  // have already been written to the buffer.
  Result<void> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    const std::size_t stride = std::size_t{width_} * 4;
    for (std::uint32_t y = 0; y < rows; ++y, out += stride) {
      // spng answers the last row with SPNG_EOI; asking past it is an error.
      if (finished_) return ends_early(ImageFormat::Png);
      const int code = wide_ ? spng_decode_row(context_.get(), samples_.data(), samples_.size() * 2)
                             : spng_decode_row(context_.get(), out, stride);
      if (code != 0 && code != SPNG_EOI) return png_failure(code);
      // The row that comes with SPNG_EOI is a good one, so the end is only noted here and the row
      // is still converted and kept.
      finished_ = code == SPNG_EOI;
      // Rounded as the whole-picture decode rounds 16-bit samples.
      if (wide_) {
        for (std::size_t i = 0; i < stride; ++i) {
          out[i] = static_cast<std::uint8_t>((samples_[i] * 255u + 32767u) / 65535u);
        }
      }
    }
    return {};
  }

  std::uint32_t row_width() const override { return width_; }

 private:
  Context context_;
  std::uint32_t width_;
  bool wide_;
  bool finished_ = false;
  // One row of RGBA16 samples awaiting rounding; stays empty unless the file is 16-bit, as other
  // rows decode directly into the caller's buffer.
  std::vector<std::uint16_t> samples_;
};

}  // namespace

// Rows are read from the file as they are asked for, so it must stay open, and its position
// untouched, for as long as the source is in use.
Result<std::unique_ptr<RowSource>> png_file_rows(std::FILE* file, const DecodeOptions& options) {
  spng_ihdr ihdr{};
  Result<Context> context = open_png({}, options.byte_budget, ihdr, file);
  if (!context) return std::unexpected(std::move(context.error()));
  // An interlaced file gives a null source, not an error, so callers must test the pointer as well
  // as the result. Its passes spread each area over the whole file, so finished rows cannot be
  // streamed from the top.
  if (ihdr.interlace_method != SPNG_INTERLACE_NONE) return std::unique_ptr<RowSource>{};
  auto rows = std::make_unique<PngRows>(std::move(*context), ihdr);
  if (auto started = rows->start(); !started) return std::unexpected(started.error());
  return std::unique_ptr<RowSource>(std::move(rows));
}

// As png_file_rows, but from memory. spng reads from the given bytes without copying them, so they
// must outlive the returned source.
Result<std::unique_ptr<RowSource>> png_rows(Bytes bytes, const DecodeOptions& options) {
  spng_ihdr ihdr{};
  Result<Context> context = open_png(bytes, options.byte_budget, ihdr);
  if (!context) return std::unexpected(std::move(context.error()));
  if (ihdr.interlace_method != SPNG_INTERLACE_NONE) return std::unique_ptr<RowSource>{};
  auto rows = std::make_unique<PngRows>(std::move(*context), ihdr);
  if (auto started = rows->start(); !started) return std::unexpected(started.error());
  return std::unique_ptr<RowSource>(std::move(rows));
}

namespace {

// The layout of the PNG the context reads: its header with its palette and transparency.
Result<PngLayout> layout_of(spng_ctx* context, const spng_ihdr& ihdr) {
  PngLayout layout;
  layout.bit_depth = ihdr.bit_depth;
  layout.colour_type = ihdr.color_type;
  spng_plte plte{};
  // SPNG_ECHUNKAVAIL only means that the file has no such chunk, which is normal and leaves the
  // palette empty; other codes are failures. The transparency below follows the same rule.
  if (const int code = spng_get_plte(context, &plte); code == 0) {
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
      // Entries are flattened to three bytes each, so entry i starts at i × 3, where start_encoder
      // looks for it.
      layout.palette.insert(layout.palette.end(),
                            {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
    }
  } else if (code != SPNG_ECHUNKAVAIL) {
    return png_failure(code);
  }
  spng_trns trns{};
  if (const int code = spng_get_trns(context, &trns); code == 0) {
    // High byte first, as in the PNG chunk: 0x1234 is stored as 0x12, 0x34. The lambda of the same
    // name in start_encoder undoes this.
    const auto two = [&](std::uint16_t v) {
      layout.transparency.push_back(static_cast<std::uint8_t>(v >> 8));
      layout.transparency.push_back(static_cast<std::uint8_t>(v & 0xFF));
    };
    // The meaning of the transparency bytes depends on the colour type: one 16-bit grey, three
    // 16-bit colour values, or one alpha byte per palette entry. The last may be shorter than the
    // palette; PNG treats the remaining entries as opaque.
    if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE) {
      two(trns.gray);
    } else if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR) {
      two(trns.red);
      two(trns.green);
      two(trns.blue);
    } else if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
      layout.transparency.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
    }
  } else if (code != SPNG_ECHUNKAVAIL) {
    return png_failure(code);
  }
  return layout;
}

// Raw rows decoded one at a time.
class PngRawStream final : public RowSource {
 public:
  PngRawStream(Context context, std::uint32_t width, std::size_t row_bytes)
      : context_(std::move(context)), width_(width), row_bytes_(row_bytes) {}

  // Transparency is deliberately not applied: raw rows keep the file's own samples, and the layout
  // carries the transparency beside them.
  Result<void> start() {
    const int code =
        spng_decode_image(context_.get(), nullptr, 0, SPNG_FMT_RAW, SPNG_DECODE_PROGRESSIVE);
    if (code != 0) return png_failure(code);
    return {};
  }

  Result<void> read_rows(std::uint8_t* out, std::uint32_t rows) override {
    for (std::uint32_t y = 0; y < rows; ++y, out += row_bytes_) {
      if (finished_) return ends_early(ImageFormat::Png);
      const int code = spng_decode_row(context_.get(), out, row_bytes_);
      if (code != 0 && code != SPNG_EOI) return png_failure(code);
      finished_ = code == SPNG_EOI;
    }
    return {};
  }

  // Each PNG row may be filtered against the one above and sits inside one compressed stream, so
  // skipped rows still have to be decoded. Reusing a one-row buffer keeps the memory the same
  // however many are skipped.
  Result<void> skip_rows(std::uint32_t rows, std::uint32_t) override {
    std::vector<std::uint8_t> scratch(row_bytes_);
    for (std::uint32_t i = 0; i < rows; ++i) {
      if (auto read = read_rows(scratch.data(), 1); !read) return read;
    }
    return {};
  }

  std::uint32_t row_width() const override { return width_; }

 private:
  Context context_;
  std::uint32_t width_;
  // The packed length in the file's own bit depth and channels, not width × 4.
  std::size_t row_bytes_;
  bool finished_ = false;
};

}  // namespace

Result<RawRows> png_raw_rows(Bytes bytes, const DecodeOptions& options) {
  spng_ihdr ihdr{};
  Result<Context> context = open_png(bytes, options.byte_budget, ihdr);
  if (!context) return std::unexpected(std::move(context.error()));
  Result<PngLayout> layout = layout_of(context->get(), ihdr);
  if (!layout) return std::unexpected(std::move(layout.error()));
  // Has to be worked out before the next statement moves the layout away.
  const std::size_t row_bytes = layout->row_bytes(ihdr.width);
  RawRows raw{nullptr, std::move(*layout), ihdr.interlace_method == SPNG_INTERLACE_NONE};
  if (raw.streams) {
    auto rows = std::make_unique<PngRawStream>(std::move(*context), ihdr.width, row_bytes);
    if (auto started = rows->start(); !started) return std::unexpected(started.error());
    raw.source = std::move(rows);
    return raw;
  }
  const PixelSize size{ihdr.width, ihdr.height};
  // Interlaced pictures are decoded whole, so they must fit the budget. 8 and 4 bytes a pixel are
  // upper bounds for raw rows, reached by RGBA at 16 and at 8 bits; other layouts take less.
  if (auto fits = check_budget(ImageFormat::Png, size, ihdr.bit_depth == 16 ? 8 : 4, 1, options);
      !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  std::vector<std::uint8_t> all(row_bytes * ihdr.height);
  if (const int code = spng_decode_image(context->get(), all.data(), all.size(), SPNG_FMT_RAW, 0);
      code != 0) {
    return png_failure(code);
  }
  // The finished buffer is wrapped as a RowSource, so callers read it just like a stream;
  // raw.streams, false here, tells the two apart.
  raw.source = whole_raw_rows(std::move(all), ihdr.width, row_bytes);
  return raw;
}

}  // namespace detail

// Counts channels by PNG colour type (0 grey, 3 indexed, 4 grey with alpha, 2 RGB, otherwise RGBA)
// and rounds the bits up to whole bytes. Ten 1-bit grey pixels take (10 + 7) / 8 = 2 bytes.
std::size_t PngLayout::row_bytes(std::uint32_t width) const {
  const std::size_t channels = colour_type == 0 || colour_type == 3 ? 1
                               : colour_type == 4                   ? 2
                               : colour_type == 2                   ? 3
                                                                    : 4;
  return (std::size_t{width} * channels * bit_depth + 7) / 8;
}

// Sets only the colour type; the bit depth stays at PngLayout's default. write_rows stores one
// byte per sample, so the two must agree.
PngLayout eight_bit_layout(bool grey, bool opaque) {
  PngLayout layout;
  if (grey) {
    layout.colour_type = opaque ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
  } else {
    layout.colour_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  }
  return layout;
}

// Kept on the heap because spng holds a pointer to it for the sink callback: moving a PngRowWriter
// moves only the unique_ptr, and the address spng knows stays valid.
struct PngRowWriter::State {
  Context context;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Rows spng has accepted so far; never above height, which the row checks in both write
  // functions rely on.
  std::uint32_t written = 0;
  std::size_t channels = 4;
  bool grey = false;
  bool opaque = false;
  bool raw = false;  // started with a layout: rows come as raw rows of it
  // Its size is the length of one encoded row in both modes. Its contents matter only when RGBA
  // rows are packed to fewer channels.
  std::vector<std::uint8_t> row;
  // The latest code from spng_encode_row; finish needs it to be SPNG_EOI.
  int last = 0;
  PngSink sink;
};

namespace {

// A sink that returns false stops the encoding: the error code travels back through the spng call
// that was writing and ends up in the caller's CodecError.
int png_to_sink(spng_ctx*, void* user, void* bytes, std::size_t length) {
  const auto& sink = static_cast<PngRowWriter::State*>(user)->sink;
  return sink({static_cast<const std::uint8_t*>(bytes), length}) ? 0 : SPNG_IO_ERROR;
}

}  // namespace

PngRowWriter::PngRowWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Moves and destructor are defaulted here and not in the header, because destroying the unique_ptr
// needs the complete State.
PngRowWriter::PngRowWriter(PngRowWriter&&) noexcept = default;
PngRowWriter& PngRowWriter::operator=(PngRowWriter&&) noexcept = default;
PngRowWriter::~PngRowWriter() = default;

namespace {

// The encoder set up for `ihdr` and the palette and transparency of `layout`, ready for raw rows.
int start_encoder(PngRowWriter::State& state, spng_ihdr ihdr, PngCompression compression,
                  const PngLayout& layout) {
  spng_ctx* context = state.context.get();
  // Without a sink spng collects the file in its own memory, where finish fetches it.
  int code = state.sink ? spng_set_png_stream(context, &png_to_sink, &state)
                        : spng_set_option(context, SPNG_ENCODE_TO_BUFFER, 1);
  if (code == 0) {
    // The three fast modes share level 1 and differ only in the filters chosen below.
    const int level = compression == PngCompression::Stored ? 0
                      : compression == PngCompression::Fast ||
                              compression == PngCompression::FastAdaptive ||
                              compression == PngCompression::FastAnyFilter
                          ? 1
                          : 6;
    code = spng_set_option(context, SPNG_IMG_COMPRESSION_LEVEL, level);
  }
  // A fast write filters every row with Up: choosing a filter per row costs more than the
  // deflate at level 1, and on scanned and drawn pages Up alone compresses within a few per cent
  // of the best choice (a third of a tall strip's cut is spent choosing between two). The
  // adaptive fast write chooses per row among None, Sub and Up only: Average and Paeth cost
  // twice as much to undo when the tile is read back, for files hardly smaller. Stored rows gain
  // nothing from a filter.
  const int filters =
      compression == PngCompression::Stored         ? SPNG_DISABLE_FILTERING
      : compression == PngCompression::Fast         ? SPNG_FILTER_CHOICE_UP
      : compression == PngCompression::FastAdaptive ? SPNG_FILTER_CHOICE_NONE |
                                                          SPNG_FILTER_CHOICE_SUB |
                                                          SPNG_FILTER_CHOICE_UP
                                                    : SPNG_FILTER_CHOICE_ALL;
  if (code == 0) code = spng_set_option(context, SPNG_FILTER_CHOICE, filters);
  // The header goes in before the palette and transparency, which spng checks against it.
  if (code == 0) code = spng_set_ihdr(context, &ihdr);
  if (code == 0 && !layout.palette.empty()) {
    spng_plte plte{};
    // A trailing partial entry is dropped and the count stops at the 256 that the array holds: 10
    // bytes give 3 entries, 780 give 256.
    const std::size_t entries = std::min<std::size_t>(layout.palette.size() / 3, 256);
    plte.n_entries = static_cast<std::uint32_t>(entries);
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
      plte.entries[i] = {layout.palette[i * 3], layout.palette[i * 3 + 1],
                         layout.palette[i * 3 + 2], 255};
    }
    code = spng_set_plte(context, &plte);
  }
  if (code == 0 && !layout.transparency.empty()) {
    const std::vector<std::uint8_t>& t = layout.transparency;
    // Bytes past the end read as 0, so a transparency shorter than its colour type needs is never
    // read out of bounds.
    const auto two = [&](std::size_t at) -> std::uint16_t {
      return at + 1 < t.size() ? static_cast<std::uint16_t>(t[at] << 8 | t[at + 1]) : 0;
    };
    spng_trns trns{};
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
      trns.n_type3_entries = static_cast<std::uint32_t>(std::min<std::size_t>(t.size(), 256));
      std::copy_n(t.begin(), trns.n_type3_entries, trns.type3_alpha);
    } else {
      // Grey and red both start at byte 0 because only one of them applies; spng uses the fields
      // that belong to the header's colour type.
      trns.gray = two(0);
      trns.red = two(0);
      trns.green = two(2);
      trns.blue = two(4);
    }
    code = spng_set_trns(context, &trns);
  }
  if (code == 0) {
    // No pixels are passed yet: this opens a row-by-row encode, and the finalize flag makes spng
    // close the file after the last row.
    code = spng_encode_image(context, nullptr, 0, SPNG_FMT_RAW,
                             SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  }
  return code;
}

}  // namespace

std::expected<PngRowWriter, CodecError> PngRowWriter::start(PixelSize size,
                                                            PngCompression compression, bool grey,
                                                            bool opaque, PngSink sink) {
  auto writer = start(size, compression, eight_bit_layout(grey, opaque), std::move(sink));
  if (!writer) return writer;
  // The same 8-bit layout, packed here from RGBA rows.
  State& state = *writer->state_;
  // The delegated start leaves the writer in raw mode; clearing the flag makes it accept
  // write_rows and refuse write_raw_rows.
  state.raw = false;
  state.grey = grey;
  state.opaque = opaque;
  // Must match the colour type from eight_bit_layout, which sized the row buffer: grey 1, grey
  // with alpha 2, RGB 3, RGBA 4.
  state.channels = grey ? (opaque ? 1 : 2) : (opaque ? 3 : 4);
  return writer;
}

std::expected<PngRowWriter, CodecError> PngRowWriter::start(PixelSize size,
                                                            PngCompression compression,
                                                            const PngLayout& layout,
                                                            PngSink sink) {
  if (std::size_t{size.width} * size.height == 0) return encode_failure("the picture has no pixels");
  auto state = std::make_unique<State>();
  state->context.reset(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!state->context) return encode_failure("no memory for the encoder");
  state->width = size.width;
  state->height = size.height;
  state->raw = true;
  state->row.resize(layout.row_bytes(size.width));
  // Must be in place before start_encoder, which picks stream or buffer output by whether it is
  // set.
  state->sink = std::move(sink);
  spng_ihdr ihdr{};
  ihdr.width = size.width;
  ihdr.height = size.height;
  ihdr.bit_depth = layout.bit_depth;
  ihdr.color_type = layout.colour_type;
  if (const int code = start_encoder(*state, ihdr, compression, layout); code != 0) {
    return encode_failure(spng_strerror(code));
  }
  return PngRowWriter(std::move(state));
}

std::expected<void, CodecError> PngRowWriter::write_raw_rows(const std::uint8_t* raw,
                                                             std::uint32_t rows) {
  State& s = *state_;
  if (!s.raw) return encode_failure("the writer takes RGBA rows");
  // Subtracting cannot wrap, as written never passes height, while written + rows could. With 90
  // of 100 rows written, 10 more pass and 11 are refused before any is encoded.
  if (rows > s.height - s.written) return encode_failure("more rows than the picture has");
  for (std::uint32_t y = 0; y < rows; ++y, raw += s.row.size()) {
    s.last = spng_encode_row(s.context.get(), raw, s.row.size());
    if (s.last != 0 && s.last != SPNG_EOI) return encode_failure(spng_strerror(s.last));
    ++s.written;
  }
  return {};
}

std::expected<void, CodecError> PngRowWriter::write_rows(const std::uint8_t* rgba,
                                                         std::uint32_t rows) {
  State& s = *state_;
  if (s.raw) return encode_failure("the writer takes raw rows");
  if (rows > s.height - s.written) return encode_failure("more rows than the picture has");
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t* in = rgba + std::size_t{y} * s.width * 4;
    if (s.grey) {
      for (std::size_t x = 0; x < s.width; ++x) {
        // Red stands for all three colours, and the opaque cases drop alpha. Neither is checked
        // here: whoever passed grey or opaque to start vouches for the pixels.
        s.row[x * s.channels] = in[x * 4];
        if (!s.opaque) s.row[x * 2 + 1] = in[x * 4 + 3];
      }
    } else if (s.opaque) {
      for (std::size_t x = 0; x < s.width; ++x) {
        s.row[x * 3] = in[x * 4];
        s.row[x * 3 + 1] = in[x * 4 + 1];
        s.row[x * 3 + 2] = in[x * 4 + 2];
      }
    }
    // Four channels need no packing, so the caller's row goes to spng directly; its width × 4
    // bytes equal the row size.
    s.last = spng_encode_row(s.context.get(), s.channels == 4 ? in : s.row.data(), s.row.size());
    if (s.last != 0 && s.last != SPNG_EOI) return encode_failure(spng_strerror(s.last));
    ++s.written;
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, CodecError> PngRowWriter::finish() {
  State& s = *state_;
  // Both must hold: all rows were handed over, and spng answered the last one with SPNG_EOI,
  // meaning that the end of the file is written.
  if (s.written != s.height || s.last != SPNG_EOI) {
    return encode_failure("the encoder did not finish the file");
  }
  // The sink already has the whole file, so success is an empty vector.
  if (s.sink) return std::vector<std::uint8_t>{};
  std::size_t length = 0;
  int error = 0;
  std::unique_ptr<void, BufferDeleter> buffer(spng_get_png_buffer(s.context.get(), &length, &error));
  if (!buffer) return encode_failure(spng_strerror(error));
  const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
  return std::vector<std::uint8_t>(begin, begin + length);
}

// Alpha is not looked at. An empty span counts as grey, and a trailing partial pixel is ignored.
bool all_grey(std::span<const std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i] != rgba[i + 1] || rgba[i] != rgba[i + 2]) return false;
  }
  return true;
}

bool all_opaque(std::span<const std::uint8_t> rgba) {
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 255) return false;
  }
  return true;
}

std::expected<std::vector<std::uint8_t>, CodecError> encode_png(const RgbaImage& image,
                                                                PngCompression compression,
                                                                PngGrey grey, PngAlpha alpha) {
  const std::size_t count = std::size_t{image.width} * image.height;
  if (count == 0) return encode_failure("the picture has no pixels");
  // write_rows gets a bare pointer and cannot check its length, so a mismatched buffer has to be
  // caught here.
  if (image.pixels.size() != count * 4) {
    return encode_failure("the pixel buffer does not match the picture's size");
  }
  // The pixels are scanned only when the matching option asks for it. An opaque grey picture 1000
  // pixels wide then takes 1000 bytes a row before compression instead of 4000.
  auto writer = PngRowWriter::start(
      {image.width, image.height}, compression,
      grey == PngGrey::WhenAllGrey && all_grey(image.pixels),
      alpha == PngAlpha::WhenNeeded && all_opaque(image.pixels));
  if (!writer) return std::unexpected(std::move(writer.error()));
  if (auto written = writer->write_rows(image.pixels.data(), image.height); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return writer->finish();
}

}  // namespace velpra::images
