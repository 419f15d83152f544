/*
 * Recognises a picture format by comparing leading bytes with a table of signatures, and answers
 * two questions about the result: its name and whether it can be decoded. sniff_format walks the
 * table from the top and stops at the first match. A new format needs an entry in the table and in
 * format_name, and in can_decode once a decoder exists.
 */
#include "base/images/image_format.h"

#include <array>

namespace velpra::images {

namespace {

// -1 stands for a byte that is not compared.
struct Signature {
  ImageFormat format;
  // Held as int so that -1 stays distinct from every byte value, 0xFF included. Places past
  // `length` are filled with zeros, which must not be compared.
  std::array<int, 12> bytes;
  std::size_t length;
};

constexpr int kAny = -1;

// Order matters, because the first matching row wins. The element count is deduced, so a row can
// be added without changing a size.
constexpr std::array kSignatures = {
    Signature{ImageFormat::Png, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 8},
    Signature{ImageFormat::Jpeg, {0xFF, 0xD8, 0xFF}, 3},
    Signature{ImageFormat::Gif, {'G', 'I', 'F', '8', '9', 'a'}, 6},
    Signature{ImageFormat::Gif, {'G', 'I', 'F', '8', '7', 'a'}, 6},
    Signature{
        ImageFormat::WebP, {'R', 'I', 'F', 'F', kAny, kAny, kAny, kAny, 'W', 'E', 'B', 'P'}, 12},
    Signature{ImageFormat::Tiff, {'M', 'M', 0x00, 0x2A}, 4},
    Signature{ImageFormat::Tiff, {'I', 'I', 0x2A, 0x00}, 4},
    Signature{ImageFormat::Dds, {'D', 'D', 'S', ' '}, 4},
    Signature{ImageFormat::Bmp, {'B', 'M'}, 2},
    Signature{ImageFormat::Ico, {0x00, 0x00, 0x01, 0x00}, 4},
    Signature{ImageFormat::Hdr, {'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'}, 10},
    Signature{
        ImageFormat::Avif, {0x00, 0x00, kAny, kAny, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}, 12},
    Signature{ImageFormat::OpenExr, {0x76, 0x2F, 0x31, 0x01}, 4},
    Signature{ImageFormat::Qoi, {'q', 'o', 'i', 'f'}, 4},
    Signature{ImageFormat::Pnm, {'P', '1'}, 2},
    Signature{ImageFormat::Pnm, {'P', '2'}, 2},
    Signature{ImageFormat::Pnm, {'P', '3'}, 2},
    Signature{ImageFormat::Pnm, {'P', '4'}, 2},
    Signature{ImageFormat::Pnm, {'P', '5'}, 2},
    Signature{ImageFormat::Pnm, {'P', '6'}, 2},
    Signature{ImageFormat::Pnm, {'P', '7'}, 2},
    Signature{ImageFormat::Farbfeld, {'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'}, 8},
};

// The length test comes first, so that the loop can't read past the end of short input: three
// bytes of a PNG don't match its eight-byte signature.
bool matches(const Signature& signature, std::span<const std::uint8_t> bytes) {
  if (bytes.size() < signature.length) return false;
  for (std::size_t i = 0; i < signature.length; ++i) {
    if (signature.bytes[i] != kAny && signature.bytes[i] != bytes[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
      return "Png";
    case ImageFormat::Jpeg:
      return "Jpeg";
    case ImageFormat::Gif:
      return "Gif";
    case ImageFormat::WebP:
      return "WebP";
    case ImageFormat::Tiff:
      return "Tiff";
    case ImageFormat::Dds:
      return "Dds";
    case ImageFormat::Bmp:
      return "Bmp";
    case ImageFormat::Ico:
      return "Ico";
    case ImageFormat::Hdr:
      return "Hdr";
    case ImageFormat::Avif:
      return "Avif";
    case ImageFormat::OpenExr:
      return "OpenExr";
    case ImageFormat::Qoi:
      return "Qoi";
    case ImageFormat::Pnm:
      return "Pnm";
    case ImageFormat::Farbfeld:
      return "Farbfeld";
  }
  // Reached only for a value that is none of the enumerators. With no default above, a compiler
  // can warn when a new format has no name.
  return "unknown";
}

std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> bytes) {
  for (const Signature& signature : kSignatures) {
    if (matches(signature, bytes)) return signature.format;
  }
  // Empty input ends here too, since the shortest signature is two bytes long.
  return std::nullopt;
}

bool can_decode(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
    case ImageFormat::Jpeg:
    case ImageFormat::Gif:
    case ImageFormat::WebP:
    case ImageFormat::Tiff:
    case ImageFormat::Bmp:
    case ImageFormat::Ico:
    case ImageFormat::Pnm:
      return true;
    // A format added to the enum counts as not decodable until it is listed above.
    default:
      return false;
  }
}

}  // namespace velpra::images
