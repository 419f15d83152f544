// Every decoder, chosen by the leading bytes as for a page: header, then pixels within a budget
// small enough for the fuzzer's memory limit, then a JPEG's scaled decode. What decodes must
// match what its header said.

#include <cstdlib>

#include "base/images/decode.h"
#include "fuzz/targets.h"

namespace velpra::fuzz {

namespace img = velpra::images;

void images(Bytes data) {
  const auto info = img::read_info(data);
  img::DecodeOptions options;
  options.byte_budget = 64ull * 1024 * 1024;
  const auto decoded = img::decode(data, options);
  if (decoded) {
    if (decoded->frames.empty()) std::abort();
    const auto& first = decoded->frames.front().image;
    for (const auto& frame : decoded->frames) {
      const auto& image = frame.image;
      if (image.width != first.width || image.height != first.height) std::abort();
      if (image.pixels.size() != std::size_t{image.width} * image.height * 4) std::abort();
    }
    if (!info || info->format != decoded->format ||
        info->size != img::PixelSize{first.width, first.height}) {
      std::abort();
    }
  }
  options.cover_size = img::PixelSize{16, 16};
  (void)img::decode(data, options);
}

}  // namespace velpra::fuzz
