#pragma once
// "Copy as image": 250 ms after the choice (the menu has gone by then) the chart's window renders
// its current frame off-screen; the chart's rectangle with a 12 px margin, cut to the frame, goes
// to the clipboard as one PNG with its alpha channel. A failure leaves the clipboard alone and
// writes one line to standard error. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "framework/geometry/geometry.h"
#include "framework/scene/scene.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace vorl::components {

struct PlotGeometry;

// A rectangle of device pixels; right and bottom are exclusive.
struct ChartImageCrop {
  std::uint32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const ChartImageCrop&, const ChartImageCrop&) = default;
};

// `bounds` (logical px in the window) with the margin, at `scale`, cut to a frame of
// `width` × `height` device pixels; none when nothing of it is on the frame.
std::optional<ChartImageCrop> chart_image_crop(const fw::Bounds& bounds, float scale,
                                               std::uint32_t width, std::uint32_t height);

// The pixels of `frame` inside `crop`, unchanged.
fw::RgbaImage crop_frame(const fw::RgbaImage& frame, const ChartImageCrop& crop);

// Renders the window, crops it to `bounds`, encodes and writes the clipboard, or reports why not.
void capture_chart_png(const fw::Bounds& bounds, fw::Window& window, fw::App& app);

// The menu entry's handler: with the chart's recorded rectangle, the capture after 250 ms on the
// app's clock; nothing without a rectangle, or when the window has closed by then.
void spawn_chart_image_copy(const std::shared_ptr<PlotGeometry>& cell, fw::Window& window,
                            fw::App& app);

}  // namespace vorl::components
