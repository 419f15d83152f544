#pragma once
// Picture formats, told apart by the leading bytes of a file or body; a file's extension never
// decides. The signature table covers more formats than are decoded here: the rest are recognised
// so that they can be named when they are refused.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velpra::images {

// In the order in which their signatures are tried.
enum class ImageFormat {
  Png,       // 89 50 4E 47 0D 0A 1A 0A
  Jpeg,      // FF D8 FF
  Gif,       // "GIF89a", "GIF87a"
  WebP,      // "RIFF" ? ? ? ? "WEBP"
  Tiff,      // "MM" 00 2A, "II" 2A 00
  Dds,       // "DDS "
  Bmp,       // "BM"
  Ico,       // 00 00 01 00
  Hdr,       // "#?RADIANCE"
  Avif,      // 00 00 ? ? "ftypavif"
  OpenExr,   // 76 2F 31 01
  Qoi,       // "qoif"
  Pnm,       // "P1" to "P7"
  Farbfeld,  // "farbfeld"
};

// The format's name as error texts show it: "Png", "Jpeg", …, "OpenExr", "Farbfeld".
std::string_view format_name(ImageFormat format);

// The first format whose signature the bytes begin with, or none.
std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> bytes);

// True for the formats decoded here: PNG, JPEG, GIF, WebP, TIFF, BMP, ICO and PNM (P1 to P7).
bool can_decode(ImageFormat format);

}  // namespace velpra::images
