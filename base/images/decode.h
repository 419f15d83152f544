#pragma once
// Decoding pictures from encoded bytes: PNG, JPEG, GIF, WebP, TIFF, BMP, ICO and PNM. The format
// comes from the leading bytes. Sizes are read from headers and checked against a byte budget
// before any pixel memory is allocated, so a hostile header fails cleanly; malformed and
// truncated data give an error value. Every function here may be called from several threads at
// once; none keeps state between calls.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "base/images/codec_error.h"
#include "base/images/image_format.h"
#include "base/images/pixels.h"

namespace velpra::images {

// 512 MiB: the most pixel memory one decode may allocate.
inline constexpr std::uint64_t kDecodeByteBudget = 512ull * 1024 * 1024;
// The most pixel memory the decodes running at once in this process hold between them.
inline constexpr std::uint64_t kConcurrentDecodeBytes = kDecodeByteBudget;

struct ImageInfo {
  ImageFormat format = ImageFormat::Png;
  PixelSize size;  // the canvas of an animation; the entry that decode picks for an ICO
  bool operator==(const ImageInfo&) const = default;
};

// How a picture stores its colours at 8 bits a channel: grey or colour, with or without alpha.
// A PNG's transparent colour counts as alpha; GIFs, icons and animations always have it.
struct ColourType {
  bool grey = false;
  bool alpha = true;
  bool operator==(const ColourType&) const = default;
};

struct DecodeOptions {
  // The pixel buffers of one decode (every frame of an animation, and the decoder's own working
  // canvases where their size is known) stay within this many bytes; a header that asks for more
  // fails with TooLarge.
  std::uint64_t byte_budget = kDecodeByteBudget;
  // When set, the picture is decoded no larger than it needs to be to cover this size in both
  // directions: a JPEG at the smallest of its DCT scales (1/8 to 8/8) that still covers it, then,
  // like a PNG without interlacing, averaged down by whole boxes of pixels (2 × 2 and up) while
  // the result still covers twice the size, its rows read one at a time (reduce_by_boxes). Other
  // formats decode at full size.
  std::optional<PixelSize> cover_size;
  // When set, a JPEG writes blue, green, red, alpha in that order: opaque, so already the
  // premultiplied BGRA a painter draws, with no second pass. Other formats keep RGBA.
  bool jpeg_bgra = false;
};

// One picture of an animation: the whole canvas as shown, and how long it stays.
struct Frame {
  RgbaImage image;
  std::chrono::milliseconds delay{0};  // 0 for still pictures; animations give their own value
};

// A still picture is one frame. GIF and animated WebP frames are composited onto the canvas
// (disposal and blending applied), so each frame stands alone.
struct DecodedImage {
  ImageFormat format = ImageFormat::Png;
  std::vector<Frame> frames;  // at least one; all of the same size
  bool bgra = false;          // the pixels are in B, G, R, A order (a JPEG asked for it)
};

// Format and pixel size from the header alone, without decoding pixels.
std::expected<ImageInfo, CodecError> read_info(std::span<const std::uint8_t> bytes);

// The colour type from the header alone, without decoding pixels.
std::expected<ColourType, CodecError> read_colour_type(std::span<const std::uint8_t> bytes);

// TooLarge unless one picture of `size` fits in `byte_budget`, the error text decode gives.
std::expected<void, CodecError> check_decode_budget(
    ImageFormat format, PixelSize size, std::uint64_t byte_budget = kDecodeByteBudget);

// The whole picture: every frame of an animation, the first page of a TIFF, the largest entry of
// an ICO (the deeper one of equal size). While it runs it holds the pixel memory it will allocate
// (DecodeMemoryHold), waiting first while other decodes hold too much.
std::expected<DecodedImage, CodecError> decode(std::span<const std::uint8_t> bytes,
                                               const DecodeOptions& options = {});

// The same for a picture in a file whose first bytes are `head`: a PNG decoded smaller from its
// rows (cover_size) is read from the file as its rows are decoded, so that its bytes are never
// all held, a tall tile's above all; none for any other picture, which the caller reads whole
// and decodes. The file is read from its start and stays the caller's.
std::optional<std::expected<DecodedImage, CodecError>> decode_streamed(
    std::span<const std::uint8_t> head, std::FILE* file, const DecodeOptions& options);

// A share of kConcurrentDecodeBytes, held from construction to destruction. Construction waits
// while the holds of other threads leave too little; a share larger than the whole is taken as
// the whole, so that it runs alone.
class DecodeMemoryHold {
 public:
  explicit DecodeMemoryHold(std::uint64_t bytes);
  ~DecodeMemoryHold();
  DecodeMemoryHold(const DecodeMemoryHold&) = delete;
  DecodeMemoryHold& operator=(const DecodeMemoryHold&) = delete;

 private:
  std::uint64_t bytes_ = 0;
};

// What the holds amount to now and how many wait for their share.
struct DecodeMemoryState {
  std::uint64_t held = 0;
  std::size_t waiting = 0;
};
DecodeMemoryState decode_memory_state();

}  // namespace velpra::images
