#pragma once
// Failures of decoding and encoding pictures.

#include <optional>
#include <string>

#include "base/images/image_format.h"

namespace velpra::images {

enum class CodecErrorKind {
  UnknownFormat,      // the bytes begin with no known signature
  UnsupportedFormat,  // a recognised format that is not decoded here
  TooLarge,           // the header asks for more memory than the decode budget allows
  Corrupt,            // malformed or truncated data, or a part of the format that is not read
  EncodeFailed,       // the encoder refused the picture
};

struct CodecError {
  CodecErrorKind kind = CodecErrorKind::Corrupt;
  std::optional<ImageFormat> format;  // absent for UnknownFormat and EncodeFailed
  std::string detail;                 // what went wrong, for TooLarge, Corrupt and EncodeFailed
  bool operator==(const CodecError&) const = default;
};

// The text shown for the error:
// - UnknownFormat: "The image format could not be determined"
// - UnsupportedFormat: "Unsupported image format " and the format's name ("Unsupported image
//   format Dds")
// - TooLarge: "The image is too large to decode: " and the detail
// - Corrupt: "The " name " data is corrupt: " and the detail ("The Png data is corrupt: …")
// - EncodeFailed: "The PNG could not be encoded: " and the detail
std::string display(const CodecError& error);

}  // namespace velpra::images
