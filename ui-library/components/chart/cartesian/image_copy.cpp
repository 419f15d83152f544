/*
 * Puts a picture of one chart on the clipboard in two phases. The menu's handler only records the
 * rectangle, the window and a token of the window's lifetime, then starts a detached task. After
 * the wait the task runs the whole capture in one update of the app: render, crop, encode, and the
 * clipboard last, so a step that fails returns before touching it.
 */
#include "ui-library/components/chart/cartesian/image_copy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "base/images/png.h"
#include "framework/window/window.h"
#include "framework/window/frame_capture.h"
#include "ui-library/components/chart/cartesian/chart.h"
#include "ui-library/use/system.h"

namespace vorl::components {

namespace {

constexpr float kChartImageMargin = 12.0f;
constexpr auto kChartImageDelay = std::chrono::milliseconds(250);

// Truncated toward zero; negative and NaN give 0, past the range the largest value.
std::uint32_t saturating_u32(float v) {
  // Written as a negation because a comparison with NaN is false; NaN must not reach the cast,
  // which is undefined for it.
  if (!(v > 0)) return 0;
  // The largest float below 2^32; the next one no longer fits the integer.
  if (v > 4294967040.0f) return UINT32_MAX;
  return static_cast<std::uint32_t>(v);
}

// One line on standard error and nothing else: the app's logger echoes warnings there too, so
// logging it as well would print it twice.
void report_image_copy_failure(const std::string& reason) {
  const std::string line = "copying the chart as an image failed: " + reason + "\n";
  (void)std::fputs(line.c_str(), stderr);
}

}  // namespace

std::optional<ChartImageCrop> chart_image_crop(const fw::Bounds& bounds, float scale,
                                               std::uint32_t width, std::uint32_t height) {
  const float m = kChartImageMargin * scale;
  ChartImageCrop c;
  // With x 100 and width 400 at scale 1.5 the margin is 18 device pixels: left is 150 − 18 = 132,
  // right 750 + 18 = 768.
  c.left = saturating_u32(std::max(bounds.origin.x * scale - m, 0.0f));
  c.top = saturating_u32(std::max(bounds.origin.y * scale - m, 0.0f));
  c.right = std::min(saturating_u32((bounds.origin.x + bounds.size.width) * scale + m), width);
  c.bottom = std::min(saturating_u32((bounds.origin.y + bounds.size.height) * scale + m), height);
  // Left and top are not cut to the frame, so a chart past its end shows up here as an empty
  // range. A returned crop can be subtracted without wrapping.
  if (c.right <= c.left || c.bottom <= c.top) return std::nullopt;
  return c;
}

fw::RgbaImage crop_frame(const fw::RgbaImage& frame, const ChartImageCrop& crop) {
  fw::RgbaImage out;
  out.width = crop.right - crop.left;
  out.height = crop.bottom - crop.top;
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  const std::size_t row = std::size_t{out.width} * 4;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // Widened before multiplying, so a large frame does not overflow 32 bits. The crop must lie
    // inside the frame.
    const std::size_t from = (std::size_t{crop.top + y} * frame.width + crop.left) * 4;
    std::copy_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(from), row,
                out.pixels.begin() + static_cast<std::ptrdiff_t>(y * row));
  }
  return out;
}

void capture_chart_png(const fw::Bounds& bounds, fw::Window& window, fw::App& app) {
  auto frame = fw::capture_window_frame(app, window);
  if (!frame) return report_image_copy_failure(frame.error());
  // crop_frame computes its offsets from the size, so a shorter buffer would be read past its end.
  if (frame->pixels.size() != std::size_t{frame->width} * frame->height * 4) {
    return report_image_copy_failure("the frame's pixels do not match its size");
  }
  const auto crop = chart_image_crop(bounds, window.scale_factor(), frame->width, frame->height);
  if (!crop) return report_image_copy_failure("the chart is off the window");
  fw::RgbaImage cut = crop_frame(*frame, *crop);
  const velpra::images::RgbaImage picture{cut.width, cut.height, std::move(cut.pixels)};
  auto png = velpra::images::encode_png(picture, velpra::images::PngCompression::FastAnyFilter,
                                        velpra::images::PngGrey::AsColour,
                                        velpra::images::PngAlpha::Always);
  if (!png) return report_image_copy_failure(velpra::images::display(png.error()));
  auto* clipboard = use::installed_clipboard(app);
  if (!clipboard) return report_image_copy_failure("there is no clipboard");
  clipboard->write_png(std::span<const std::uint8_t>(*png));
}

namespace {

// What a copy takes along from the menu entry to the capture.
struct ChartImageCopyRequest {
  fw::Bounds bounds;
  // The raw pointer below may be used only until this expires; being weak, it does not keep the
  // window open.
  std::weak_ptr<const void> window_alive;
  fw::Window* window = nullptr;
};

// The wait, then one capture on the chart's window; a gone app or a closed window ends the copy
// without a word.
fw::Task<void> copy_chart_image_task(ChartImageCopyRequest request, fw::AsyncApp cx) {
  co_await cx.foreground().timer(kChartImageDelay);
  if (request.window_alive.expired()) co_return;
  (void)cx.update([&](fw::App& a) {
    if (request.window_alive.expired() || a.shutting_down()) return;
    capture_chart_png(request.bounds, *request.window, a);
  });
}

}  // namespace

void spawn_chart_image_copy(const std::shared_ptr<PlotGeometry>& cell, fw::Window& window,
                            fw::App& app) {
  if (!cell || !cell->chart_bounds) return;
  ChartImageCopyRequest request{*cell->chart_bounds, window.lifetime(), &window};
  // The lambda is no coroutine itself: it passes the request by value into the task's own frame,
  // which holds it across the wait.
  app.spawn([request](fw::AsyncApp cx) { return copy_chart_image_task(request, std::move(cx)); })
      .detach();
}

}  // namespace vorl::components
