// GIF through giflib's record-level reader. Its one-call reader allocates every frame's raster as
// the header states it, so the frames are read line by line here, each checked against the budget
// first, and composited onto one canvas.

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "base/images/internal.h"

namespace velpra::images::detail {

namespace {

struct Source {
  Bytes bytes;
  std::size_t position = 0;
};

int read_source(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<Source*>(gif->UserData);
  const std::size_t count = std::min(static_cast<std::size_t>(std::max(length, 0)),
                                     source->bytes.size() - source->position);
  std::memcpy(out, source->bytes.data() + source->position, count);
  source->position += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

std::unexpected<CodecError> gif_failure(int code) {
  if (code == D_GIF_ERR_READ_FAILED) return ends_early(ImageFormat::Gif);
  const char* text = GifErrorString(code);
  return corrupt(ImageFormat::Gif, text ? text : "unreadable data");
}

Result<GifFile> open_gif(Source& source) {
  int error = 0;
  GifFile gif(DGifOpen(&source, read_source, &error));
  if (!gif) return gif_failure(error);
  return gif;
}

// The rows of an interlaced frame in the order they are stored.
std::vector<std::uint32_t> row_order(std::uint32_t height, bool interlaced) {
  std::vector<std::uint32_t> rows;
  rows.reserve(height);
  if (!interlaced) {
    for (std::uint32_t y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  constexpr std::array<std::array<std::uint32_t, 2>, 4> kPasses = {
      {{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (const auto& [start, step] : kPasses) {
    for (std::uint32_t y = start; y < height; y += step) rows.push_back(y);
  }
  return rows;
}

struct Rect {
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
};

// The frame's rows: `paint` gets each pixel that falls on a canvas `size` big with its place and
// its colour index; whatever lies outside the canvas is dropped.
template <class Paint>
Result<void> read_frame(GifFileType* gif, const Rect& rect, PixelSize size, const Paint& paint) {
  std::vector<GifPixelType> line(rect.width);
  for (const std::uint32_t row : row_order(rect.height, gif->Image.Interlace)) {
    if (DGifGetLine(gif, line.data(), static_cast<int>(rect.width)) == GIF_ERROR) {
      return gif_failure(gif->Error);
    }
    const std::uint64_t y = std::uint64_t{rect.top} + row;
    if (y >= size.height) continue;
    for (std::uint32_t x = 0; x < rect.width; ++x) {
      const std::uint64_t cx = std::uint64_t{rect.left} + x;
      if (cx < size.width) paint(cx, y, line[x]);
    }
  }
  return {};
}

// The frame's rows drawn onto the canvas: transparent pixels leave it as it was.
Result<void> draw_frame(GifFileType* gif, const Rect& rect, const ColorMapObject& colours,
                        int transparent, RgbaImage& canvas) {
  const auto paint = [&](std::uint64_t x, std::uint64_t y, int index) {
    if (index == transparent || index >= colours.ColorCount) return;
    const GifColorType colour = colours.Colors[index];
    std::uint8_t* pixel = canvas.pixels.data() + (y * canvas.width + x) * 4;
    pixel[0] = colour.Red;
    pixel[1] = colour.Green;
    pixel[2] = colour.Blue;
    pixel[3] = 255;
  };
  return read_frame(gif, rect, {canvas.width, canvas.height}, paint);
}

// Skips the data of a frame that has no pixels to draw.
Result<void> skip_frame_data(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return gif_failure(gif->Error);
  while (block != nullptr) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return gif_failure(gif->Error);
  }
  return {};
}

void clear_rect(RgbaImage& canvas, const Rect& rect) {
  const std::uint64_t right =
      std::min<std::uint64_t>(std::uint64_t{rect.left} + rect.width, canvas.width);
  const std::uint64_t bottom =
      std::min<std::uint64_t>(std::uint64_t{rect.top} + rect.height, canvas.height);
  for (std::uint64_t y = rect.top; y < bottom; ++y) {
    std::uint8_t* row = canvas.pixels.data() + y * canvas.width * 4;
    for (std::uint64_t x = rect.left; x < right; ++x) std::memset(row + x * 4, 0, 4);
  }
}

// Passes over an extension's blocks.
bool skip_extension(GifFileType* gif) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// An extension's blocks; a graphics control block is read into `control` (cleared when it does
// not read).
Result<void> read_extension(GifFileType* gif, GraphicsControlBlock& control) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return gif_failure(gif->Error);
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr &&
      DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR) {
    control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return gif_failure(gif->Error);
  }
  return {};
}

}  // namespace

std::uint64_t gif_frame_count(Bytes bytes) {
  Source source{bytes};
  Result<GifFile> opened = open_gif(source);
  if (!opened) return 0;
  GifFileType* gif = opened->get();
  std::uint64_t frames = 0;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR || record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      if (!skip_extension(gif)) break;
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      // The compressed data is passed over a block at a time, never decoded.
      if (DGifGetImageDesc(gif) == GIF_ERROR || !skip_frame_data(gif)) break;
      ++frames;
    }
  }
  return frames;
}

Result<PixelSize> gif_size(Bytes bytes) {
  Source source{bytes};
  Result<GifFile> gif = open_gif(source);
  if (!gif) return std::unexpected(std::move(gif.error()));
  return PixelSize{static_cast<std::uint32_t>((*gif)->SWidth),
                   static_cast<std::uint32_t>((*gif)->SHeight)};
}

// The first frame as palette indices on its canvas, as a page shows it. Decoded whole at one
// byte a pixel: whether the picture needs a transparent entry (for pixels that are transparent,
// past the colour table or off the frame) is known only after its last row, and the palette
// comes before the first. None when it needs one and all 256 entries hold colours.
Result<std::optional<RawRows>> gif_raw_rows(Bytes bytes, const DecodeOptions& options) {
  Source source{bytes};
  Result<GifFile> opened = open_gif(source);
  if (!opened) return std::unexpected(std::move(opened.error()));
  GifFileType* gif = opened->get();
  const PixelSize size{static_cast<std::uint32_t>(gif->SWidth),
                       static_cast<std::uint32_t>(gif->SHeight)};
  if (auto fits = check_budget(ImageFormat::Gif, size, 3, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return gif_failure(gif->Error);
    if (record == TERMINATE_RECORD_TYPE)
      return corrupt(ImageFormat::Gif, "the file holds no frame");
    if (record == IMAGE_DESC_RECORD_TYPE) break;
    if (record != EXTENSION_RECORD_TYPE) continue;
    if (auto read = read_extension(gif, control); !read) return std::unexpected(read.error());
  }
  if (DGifGetImageDesc(gif) == GIF_ERROR) return gif_failure(gif->Error);
  const GifImageDesc& desc = gif->Image;
  const Rect rect{static_cast<std::uint32_t>(desc.Left), static_cast<std::uint32_t>(desc.Top),
                  static_cast<std::uint32_t>(desc.Width), static_cast<std::uint32_t>(desc.Height)};
  const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (colours == nullptr) return corrupt(ImageFormat::Gif, "a frame has no colour table");
  const int count = std::clamp(colours->ColorCount, 0, 256);
  const bool empty = rect.width == 0 || rect.height == 0;
  if (!empty) {
    if (auto fits = check_budget(ImageFormat::Gif, {rect.width, rect.height}, 1, 1, options);
        !fits) {
      return std::unexpected(std::move(fits.error()));
    }
  }
  // Pixels start as "clear" (past any index a frame holds) until the frame paints them.
  constexpr std::uint16_t kClear = 256;
  std::vector<std::uint16_t> indices(std::size_t{size.width} * size.height, kClear);
  const int transparent = control.TransparentColor;
  const auto paint = [&](std::uint64_t x, std::uint64_t y, int index) {
    if (index == transparent || index >= count) return;
    indices[y * size.width + x] = static_cast<std::uint16_t>(index);
  };
  if (Result<void> read = empty ? skip_frame_data(gif) : read_frame(gif, rect, size, paint);
      !read) {
    return std::unexpected(std::move(read.error()));
  }
  RawRows raw;
  raw.layout.bit_depth = 8;
  raw.layout.colour_type = 3;
  for (int i = 0; i < count; ++i) {
    const GifColorType colour = colours->Colors[i];
    raw.layout.palette.insert(raw.layout.palette.end(), {colour.Red, colour.Green, colour.Blue});
  }
  const bool holes = std::find(indices.begin(), indices.end(), kClear) != indices.end();
  std::uint16_t clear = 0;
  if (holes) {
    clear = transparent >= 0 && transparent < count ? static_cast<std::uint16_t>(transparent)
                                                    : static_cast<std::uint16_t>(count);
    if (clear == 256) return std::nullopt;
    if (clear == count) raw.layout.palette.insert(raw.layout.palette.end(), {0, 0, 0});
    raw.layout.transparency.assign(clear + 1u, 255);
    raw.layout.transparency[clear] = 0;
    // Black, as the RGBA rows leave those pixels.
    std::fill_n(raw.layout.palette.begin() + clear * 3, 3, 0);
  }
  std::vector<std::uint8_t> rows(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    rows[i] = static_cast<std::uint8_t>(indices[i] == kClear ? clear : indices[i]);
  }
  raw.streams = false;
  raw.source = whole_raw_rows(std::move(rows), size.width, size.width);
  return raw;
}

Result<std::vector<Frame>> decode_gif(Bytes bytes, const DecodeOptions& options) {
  Source source{bytes};
  Result<GifFile> opened = open_gif(source);
  if (!opened) return std::unexpected(std::move(opened.error()));
  GifFileType* gif = opened->get();
  const PixelSize size{static_cast<std::uint32_t>(gif->SWidth),
                       static_cast<std::uint32_t>(gif->SHeight)};
  // Every frame, the canvas, and the copy kept for frames that restore what was under them: an
  // animation of too many frames is refused before any of them is decoded.
  const std::uint64_t counted = gif_frame_count(bytes);
  if (auto fits = check_budget(ImageFormat::Gif, size, 4, counted + 2, options, counted); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  RgbaImage canvas = blank_image(size);
  std::vector<Frame> frames;
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
      // Files that stop right after a whole frame, without the closing byte, are common and
      // complete in every other respect.
      if (!frames.empty() && source.position == bytes.size()) break;
      return gif_failure(gif->Error);
    }
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      if (auto read = read_extension(gif, control); !read) return std::unexpected(read.error());
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return gif_failure(gif->Error);
    const GifImageDesc& desc = gif->Image;
    const Rect rect{static_cast<std::uint32_t>(desc.Left), static_cast<std::uint32_t>(desc.Top),
                    static_cast<std::uint32_t>(desc.Width),
                    static_cast<std::uint32_t>(desc.Height)};
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr) return corrupt(ImageFormat::Gif, "a frame has no colour table");
    // Every frame so far, this one, the canvas and the kept copy.
    if (auto fits = check_budget(ImageFormat::Gif, size, 4, frames.size() + 3, options,
                                 frames.size() + 1);
        !fits) {
      return std::unexpected(std::move(fits.error()));
    }
    const bool empty = rect.width == 0 || rect.height == 0;
    if (!empty) {
      // The frame's lines are decoded even where they fall outside the canvas.
      if (auto fits = check_budget(ImageFormat::Gif, {rect.width, rect.height}, 4, 1, options);
          !fits) {
        return std::unexpected(std::move(fits.error()));
      }
    }
    std::vector<std::uint8_t> kept;
    if (control.DisposalMode == DISPOSE_PREVIOUS) kept = canvas.pixels;
    Result<void> drawn = empty ? skip_frame_data(gif)
                               : draw_frame(gif, rect, *colours, control.TransparentColor, canvas);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    frames.push_back(
        Frame{canvas, std::chrono::milliseconds{std::int64_t{control.DelayTime} * 10}});
    if (control.DisposalMode == DISPOSE_BACKGROUND) clear_rect(canvas, rect);
    if (control.DisposalMode == DISPOSE_PREVIOUS) canvas.pixels = std::move(kept);
    control = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  if (frames.empty()) return corrupt(ImageFormat::Gif, "the file holds no frame");
  return frames;
}

}  // namespace velpra::images::detail
