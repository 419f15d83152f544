// WebP through libwebp; animations through its demux library, which composites each frame.

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "base/images/internal.h"

namespace velpra::images::detail {

namespace {

// Truncated input gets its own ends_early error. The other statuses go through corrupt, and those
// without a case share the malformed text.
std::unexpected<CodecError> webp_failure(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return ends_early(ImageFormat::WebP);
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return corrupt(ImageFormat::WebP, "the file uses a feature that is not supported");
    case VP8_STATUS_OUT_OF_MEMORY:
      return corrupt(ImageFormat::WebP, "no memory for the decoder");
    default:
      return corrupt(ImageFormat::WebP, "the bitstream is malformed");
  }
}

// Parses only the headers, so size, alpha and animation flags are known before any pixel memory is
// reserved.
Result<WebPBitstreamFeatures> read_features(Bytes bytes) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return webp_failure(status);
  return features;
}

Result<RgbaImage> decode_still(Bytes bytes, PixelSize size, const DecodeOptions& options) {
  // Checked before blank_image, so a small file that declares huge dimensions is refused before
  // the allocation.
  if (auto fits = check_budget(ImageFormat::WebP, size, 4, 1, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  RgbaImage image = blank_image(size);
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config))
    return corrupt(ImageFormat::WebP, "library version mismatch");
  config.output.colorspace = MODE_RGBA;
  // libwebp writes straight into image.pixels instead of allocating a buffer. Rows are width * 4
  // bytes apart, so a 100 by 50 image has a stride of 400 and needs 20000 bytes.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(size.width * 4);
  config.output.u.RGBA.size = image.pixels.size();
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  // Runs before the status check so that success and failure both release what the decoder holds.
  // The pixels survive because external memory is left to its owner.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return webp_failure(status);
  return image;
}

// Lets the early returns in decode_animation release the decoder.
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// Checks the budget twice: first for the decoder's own buffers, then, once the frame count is
// known, for the full result.
Result<std::vector<Frame>> decode_animation(Bytes bytes, PixelSize size,
                                            const DecodeOptions& options) {
  // The decoder keeps a canvas and the previous frame of its own.
  if (auto fits = check_budget(ImageFormat::WebP, size, 4, 3, options); !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  WebPAnimDecoderOptions decoder_options;
  if (!WebPAnimDecoderOptionsInit(&decoder_options)) {
    return corrupt(ImageFormat::WebP, "library version mismatch");
  }
  decoder_options.color_mode = MODE_RGBA;
  decoder_options.use_threads = 0;
  // WebPData only points at the input, so bytes must stay unchanged for as long as the decoder
  // lives.
  const WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(
      WebPAnimDecoderNew(&data, &decoder_options));
  if (!decoder) return corrupt(ImageFormat::WebP, "the animation's frames cannot be read");
  WebPAnimInfo info{};
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) {
    return corrupt(ImageFormat::WebP, "the animation's frames cannot be read");
  }
  const PixelSize canvas{info.canvas_width, info.canvas_height};
  // Each frame is kept as a full canvas beside the decoder's two, so 10 frames count as 12. The
  // count is widened to 64 bits first so that adding 2 cannot wrap.
  if (auto fits =
          check_budget(ImageFormat::WebP, canvas, 4, std::uint64_t{info.frame_count} + 2, options);
      !fits) {
    return std::unexpected(std::move(fits.error()));
  }
  std::vector<Frame> frames;
  frames.reserve(info.frame_count);
  // libwebp reports when a frame ends, counted from the start of the animation. Ends of 100 and
  // 250 give durations of 100 and 150 ms.
  int previous_end = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
    std::uint8_t* pixels = nullptr;
    int end = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &end)) {
      return corrupt(ImageFormat::WebP, "a frame cannot be decoded");
    }
    RgbaImage image = blank_image(canvas);
    // The decoder owns this buffer and reuses it for the next frame, so the pixels must be copied
    // out now.
    std::memcpy(image.pixels.data(), pixels, image.pixels.size());
    frames.push_back(Frame{std::move(image), std::chrono::milliseconds{end - previous_end}});
    previous_end = end;
  }
  if (frames.empty()) return corrupt(ImageFormat::WebP, "the file holds no frame");
  return frames;
}

}  // namespace

Result<PixelSize> webp_size(Bytes bytes) {
  Result<WebPBitstreamFeatures> features = read_features(bytes);
  if (!features) return std::unexpected(std::move(features.error()));
  return PixelSize{static_cast<std::uint32_t>(features->width),
                   static_cast<std::uint32_t>(features->height)};
}

Result<ColourType> webp_colour(Bytes bytes) {
  Result<WebPBitstreamFeatures> features = read_features(bytes);
  if (!features) return std::unexpected(std::move(features.error()));
  // An animation counts as having alpha even when the flag is clear, since the composited canvas
  // can stay transparent where no frame has drawn.
  return ColourType{false, features->has_alpha != 0 || features->has_animation != 0};
}

Result<std::vector<Frame>> decode_webp(Bytes bytes, const DecodeOptions& options) {
  Result<WebPBitstreamFeatures> features = read_features(bytes);
  if (!features) return std::unexpected(std::move(features.error()));
  const PixelSize size{static_cast<std::uint32_t>(features->width),
                       static_cast<std::uint32_t>(features->height)};
  if (features->has_animation) return decode_animation(bytes, size, options);
  Result<RgbaImage> image = decode_still(bytes, size, options);
  if (!image) return std::unexpected(std::move(image.error()));
  std::vector<Frame> frames;
  // A still image becomes a one-element list with zero duration, the same shape an animation
  // returns.
  frames.push_back(Frame{std::move(*image), std::chrono::milliseconds{0}});
  return frames;
}

}  // namespace velpra::images::detail
