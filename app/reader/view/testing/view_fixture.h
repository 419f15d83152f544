#pragma once
// What the reader view's tests share (header only): a reader opened over the test app and drawn
// as the window's only content, the frame's texts, and page pictures written as real files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/reader/testing/reader_fixture.h"
#include <fstream>

#include "base/images/png.h"

namespace velpra::ui::testing {

class ReaderViewFixture : public OpenReaderFixture {
 public:
  // Opens the reader at `location` and draws it in the window.
  fw::Entity<Reader> show(std::string_view location) {
    auto reader = open_at(location);
    f.shown = fw::AnyView(reader);
    f.win.refresh();
    return reader;
  }

  // Every text of the last frame, one a line.
  std::string texts() {
    std::string out;
    for (const auto& text : f.win.window().accessibility_tree().texts) out += text + "\n";
    return out;
  }
  bool shows_text(const std::string& text) { return texts().find(text) != std::string::npos; }

  // The names of the nodes of `role` in the last frame, in drawing order.
  std::vector<std::string> names_of(fw::accessibility::Role role) {
    std::vector<std::string> out;
    for (const auto& node : f.win.window().accessibility_tree().nodes) {
      if (node.role == role) out.push_back(node.name);
    }
    return out;
  }

  // A flat `rgb` picture of w × h as a PNG file in the scratch folder.
  std::filesystem::path picture(const std::string& name, std::uint32_t w, std::uint32_t h,
                                std::uint32_t rgb) {
    images::RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
      image.pixels[i * 4 + 0] = static_cast<std::uint8_t>(rgb >> 16);
      image.pixels[i * 4 + 1] = static_cast<std::uint8_t>(rgb >> 8);
      image.pixels[i * 4 + 2] = static_cast<std::uint8_t>(rgb);
      image.pixels[i * 4 + 3] = 255;
    }
    const auto bytes = images::encode_png(image);
    const std::filesystem::path path = f.folder.path() / (name + ".png");
    EXPECT_TRUE(bytes.has_value());
    if (bytes) {
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()),
                 static_cast<std::streamsize>(bytes->size()));
    }
    return path;
  }

  // A ready page of `w` × `h` drawn from `file`.
  static reader::DecodedPage ready_page(const std::filesystem::path& file, float w, float h) {
    reader::DecodedPage page;
    page.file = file;
    page.size = {w, h};
    return page;
  }
};

}  // namespace velpra::ui::testing
