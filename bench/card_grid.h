/*
 * Builds a fixed element tree whose pictures are named by asset strings, and supplies the bytes
 * those strings resolve to. The two halves meet only through the name: render() writes an index
 * after a prefix, and the reader that install_cover_loaders() puts on the app parses it back into
 * a position in a list of PNGs made by cover_png(). The app that draws the tree therefore needs
 * the loaders installed for its covers to resolve.
 */
#pragma once
// The page of the frame benchmarks: a 1180 × 760 grid of 60 cards (a cover picture, a two-line
// title, a one-line subtitle, rounded corners and a soft shadow each), with covers decoded from
// PNG like cached pages.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "base/images/png.h"
#include "framework/app/app.h"
#include "framework/asset/image_asset.h"
#include "framework/element/div.h"
#include "framework/element/media.h"

namespace card_grid {

inline constexpr fw::Size kViewport = {1180, 760};
inline constexpr int kCards = 60;

inline fw::AnyElement render() {
  auto grid = fw::div().grid(10).gap(fw::px(12)).p(fw::px(16)).size_full().bg(fw::rgb(0xf4f4f5));
  for (int i = 0; i < kCards; ++i) {
    // The index wraps at the number of covers installed, so card 13 asks for "cover-1" and each
    // cover serves five of the 60 cards.
    auto source = fw::ImageSource{fw::ImageSource::Kind::Asset, "cover-" + std::to_string(i % 12)};
    grid.child(fw::div()
                   .flex()
                   .flex_col()
                   .rounded(8)
                   .bg(fw::rgb(0xffffff))
                   .overflow_hidden()
                   .shadow({fw::BoxShadow{{0, 4}, 12, -2, fw::rgba(0x00000033)}})
                   .child(fw::img(source).object_fit(fw::ObjectFit::Cover).w_full().h(fw::px(52)))
                   .child(fw::div()
                              .px_(fw::px(6))
                              .pt(fw::px(4))
                              .text_size(fw::px(12))
                              .font_weight(600)
                              .line_clamp(2)
                              .child("Chapter " + std::to_string(i + 1) +
                                     ": The long road home and further"))
                   .child(fw::div()
                              .px_(fw::px(6))
                              .text_size(fw::px(11))
                              .text_color(fw::rgb(0x71717a))
                              .truncate()
                              .child("Updated 3 days ago · 24 pages")));
  }
  return fw::AnyElement(std::move(grid));
}

// A 160 × 220 cover, encoded as PNG like a cached page.
inline std::vector<std::uint8_t> cover_png(int seed) {
  velpra::images::RgbaImage img{160, 220, std::vector<std::uint8_t>(160 * 220 * 4)};
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      // Pixels are row-major with four bytes each and no row padding: x = 2, y = 1 starts at byte
      // (160 + 2) * 4 = 648.
      auto* p = &img.pixels[(y * img.width + x) * 4];
      // The cast wraps modulo 256, so seed 11 at x = 159 gives 379 - 256 = 123.
      p[0] = static_cast<std::uint8_t>(x + seed * 20);
      p[1] = static_cast<std::uint8_t>(y + seed * 7);
      p[2] = static_cast<std::uint8_t>((x ^ y) + seed);
      p[3] = 255;
    }
  }
  return *velpra::images::encode_png(img);
}

// Serves the twelve covers "cover-0" … "cover-11" as assets.
inline void install_cover_loaders(fw::App& app) {
  std::vector<std::vector<std::uint8_t>> covers;
  for (int i = 0; i < 12; ++i) covers.push_back(cover_png(i));
  fw::ImageLoaders loaders;
  // The reader outlives this function, so it captures its own copy of the encoded covers.
  loaders.read =
      [covers](const fw::ImageSource& s) -> std::expected<std::vector<std::uint8_t>, std::string> {
    // Skips the six characters of "cover-", so "cover-11" yields index 11; the rest must be a
    // number from 0 to 11.
    return covers.at(static_cast<std::size_t>(std::stoi(s.location.substr(6))));
  };
  fw::set_image_loaders(app, std::move(loaders));
}

}  // namespace card_grid
