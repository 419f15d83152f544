#pragma once
// The reader benchmarks' chapters (header only): busy JPEG pages (1500 × 2200 unless told),
// each with a flat full-height band at its horizontal centre whose colour encodes its number,
// packed into a CBZ deflated as `zip` makes it, or stored.

#include <fmt/format.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/images/pixels.h"
#include "framework/asset/testing/test_pictures.h"

namespace velpra::bench {

// The colour of page `index`'s band: its number spread over the three channels.
inline std::uint32_t page_marker_colour(int index) {
  const auto channel = [index](int factor) {
    return static_cast<std::uint32_t>(40 + (index * factor) % 200);
  };
  return channel(37) << 16 | channel(91) << 8 | channel(53);
}

// `count` pages of one drawing, each with its band, as JPEG bytes at quality 90.
inline std::vector<std::vector<std::uint8_t>> marked_page_jpegs(int count,
                                                                std::uint32_t width = 1500,
                                                                std::uint32_t height = 2200) {
  const images::RgbaImage drawing = fw::testing::busy_page(width, height);
  std::vector<std::vector<std::uint8_t>> pages;
  for (int k = 0; k < count; ++k) {
    images::RgbaImage page = drawing;
    const std::uint32_t colour = page_marker_colour(k);
    for (std::uint32_t y = 0; y < page.height; ++y) {
      for (std::uint32_t x = page.width / 2 - 20; x < page.width / 2 + 20; ++x) {
        std::uint8_t* px = &page.pixels[(std::size_t{y} * page.width + x) * 4];
        px[0] = static_cast<std::uint8_t>(colour >> 16);
        px[1] = static_cast<std::uint8_t>(colour >> 8);
        px[2] = static_cast<std::uint8_t>(colour);
      }
    }
    pages.push_back(fw::testing::encode_test_jpeg(page, 90));
  }
  return pages;
}

// The pages as "001.jpg", "002.jpg", …, deflated or stored; false when the archive was not
// written.
inline bool write_cbz(const std::filesystem::path& file,
                      const std::vector<std::vector<std::uint8_t>>& pages, bool deflated) {
  int code = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (za == nullptr) return false;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    zip_source_t* source = zip_source_buffer(za, pages[k].data(), pages[k].size(), 0);
    const zip_int64_t index = zip_file_add(za, fmt::format("{:03}.jpg", k + 1).c_str(), source, 0);
    if (index < 0) {
      zip_source_free(source);
      zip_discard(za);
      return false;
    }
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index),
                             deflated ? ZIP_CM_DEFLATE : ZIP_CM_STORE, deflated ? 6 : 0);
  }
  return zip_close(za) == 0;
}

inline bool write_deflated_cbz(const std::filesystem::path& file,
                               const std::vector<std::vector<std::uint8_t>>& pages) {
  return write_cbz(file, pages, true);
}

}  // namespace velpra::bench
