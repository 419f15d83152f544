/*
 * Turns a CodecError into the one sentence shown for it, chosen by its kind.
 */
#include "base/images/codec_error.h"

#include <fmt/format.h>

namespace velpra::images {

std::string display(const CodecError& error) {
  // Without a format the name falls back to "image", so a Corrupt error would begin "The image
  // data is corrupt".
  const std::string_view name = error.format ? format_name(*error.format) : "image";
  switch (error.kind) {
    case CodecErrorKind::UnknownFormat:
      return "The image format could not be determined";
    case CodecErrorKind::UnsupportedFormat:
      return fmt::format("Unsupported image format {}", name);
    case CodecErrorKind::TooLarge:
      return fmt::format("The image is too large to decode: {}", error.detail);
    case CodecErrorKind::Corrupt:
      return fmt::format("The {} data is corrupt: {}", name, error.detail);
    case CodecErrorKind::EncodeFailed:
      return fmt::format("The PNG could not be encoded: {}", error.detail);
  }
  // Reached only by a value outside the enumerators, as each listed kind returns above.
  return error.detail;
}

}  // namespace velpra::images
