/*
 * Builds an image entry and derives its id from its content.
 */
#include "framework/platform/clipboard.h"

#include <string_view>

#include "base/hash/fnv.h"

namespace fw::platform {

ClipboardImage clipboard_image(std::string format, std::vector<std::uint8_t> bytes) {
  std::uint64_t id = velpra::hash::fnv1a64_text(format);
  // Continues from the format's hash, so the id depends on both; it must run before the moves
  // below.
  id = velpra::hash::fnv1a64(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), id);
  return {std::move(format), std::move(bytes), id};
}

}  // namespace fw::platform
