/*
 * Tests signature matching directly, then the errors that decode and read_info give for data they
 * can't handle. Unrecognised bytes and a recognised format without a decoder must give different
 * error kinds and texts, and both entry points must agree on the text.
 */
#include "base/images/image_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/images/decode.h"

namespace velpra::images {
namespace {

// Goes through the view's length, so zero bytes inside the text are kept.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ImageFormat, SniffsEachSignatureInTableOrder) {
  using namespace std::string_view_literals;
  // The sv suffix matters: signatures with zero bytes would be cut at the first one if read as C
  // strings. The AVIF literal is split after \x1C because the f that follows would otherwise be
  // taken as another hex digit of the escape.
  struct {
    std::string_view bytes;
    std::optional<ImageFormat> format;
  } const cases[] = {
      {"\x89PNG\r\n\x1a\n"sv, ImageFormat::Png},
      {"\xFF\xD8\xFF\xE0"sv, ImageFormat::Jpeg},
      {"GIF89a"sv, ImageFormat::Gif},
      {"GIF87a"sv, ImageFormat::Gif},
      {"GIF88a"sv, std::nullopt},
      {"RIFF\x01\x02\x03\x04WEBPVP8 "sv, ImageFormat::WebP},
      {"RIFF\x01\x02\x03\x04WAVE"sv, std::nullopt},
      {"MM\x00\x2A"sv, ImageFormat::Tiff},
      {"II\x2A\x00"sv, ImageFormat::Tiff},
      {"DDS |"sv, ImageFormat::Dds},
      {"BM"sv, ImageFormat::Bmp},
      {"\x00\x00\x01\x00"sv, ImageFormat::Ico},
      {"#?RADIANCE\n"sv, ImageFormat::Hdr},
      {"\x00\x00\x00\x1C"
       "ftypavif"sv,
       ImageFormat::Avif},
      {"\x00\x00\x00\x1C"
       "ftypheic"sv,
       std::nullopt},
      {"v/1\x01"sv, ImageFormat::OpenExr},
      {"qoif"sv, ImageFormat::Qoi},
      {"P1"sv, ImageFormat::Pnm},
      {"P7\n"sv, ImageFormat::Pnm},
      {"P8"sv, std::nullopt},
      {"farbfeld"sv, ImageFormat::Farbfeld},
      {"\xFF\x0A"sv, std::nullopt},                              // JPEG XL code stream
      {"\x00\x00\x00\x0CJXL \x0D\x0A\x87\x0A"sv, std::nullopt},  // JPEG XL container
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>"sv, std::nullopt},
      {"\x89PN"sv, std::nullopt},  // too short for its signature
      {""sv, std::nullopt},
  };
  for (const auto& c : cases) {
    // Names the failing row, as the expectation is shared by the whole table.
    SCOPED_TRACE(std::string(c.bytes));
    EXPECT_EQ(sniff_format(bytes_of(c.bytes)), c.format);
  }
}

TEST(ImageFormat, UnknownAndUndecodedFormatsFailWithTheirTexts) {
  const auto unknown = decode(bytes_of("<svg/>"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, CodecErrorKind::UnknownFormat);
  EXPECT_EQ(display(unknown.error()), "The image format could not be determined");
  EXPECT_EQ(display(read_info(bytes_of("")).error()), "The image format could not be determined");

  // These are C strings, so a signature with zero bytes can't be listed; AVIF is therefore built
  // by hand below.
  struct {
    const char* bytes;
    const char* text;
  } const cases[] = {
      {"DDS \x7C", "Unsupported image format Dds"},
      {"#?RADIANCE\n", "Unsupported image format Hdr"},
      {"v/1\x01", "Unsupported image format OpenExr"},
      {"qoif", "Unsupported image format Qoi"},
      {"farbfeld", "Unsupported image format Farbfeld"},
  };
  for (const auto& c : cases) {
    const auto image = decode(bytes_of(c.bytes));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().kind, CodecErrorKind::UnsupportedFormat);
    EXPECT_EQ(display(image.error()), c.text);
    EXPECT_EQ(display(read_info(bytes_of(c.bytes)).error()), c.text);
  }
  std::vector<std::uint8_t> avif = bytes_of("....ftypavif");
  // Only the first two bytes must be zero. The next two stay dots, which the signature passes
  // over.
  avif[0] = avif[1] = 0;
  EXPECT_EQ(display(decode(avif).error()), "Unsupported image format Avif");
}

}  // namespace
}  // namespace velpra::images
