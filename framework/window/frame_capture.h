#pragma once
// Rendering a window's current frame into pixels, for a copy of what the window shows. A native
// window that can render off-screen implements `FrameCapture` besides `PlatformWindow`.

#include <expected>
#include <string>

#include "framework/geometry/geometry.h"
#include "framework/scene/scene.h"

namespace fw {

class App;
class Window;

class FrameCapture {
 public:
  virtual ~FrameCapture() = default;
  // `scene` (the window's current frame) rendered off-screen as the window shows it: a `viewport`
  // of logical px at `scale` device pixels per px; an error text with its causes on failure.
  virtual std::expected<RgbaImage, std::string> capture_frame(const Scene& scene, Size viewport,
                                                              float scale) = 0;
};

// The window's current frame (deferred layers included, at its scale factor) rendered by its
// native window; an error text where the native window cannot, or for a window the app did not
// open.
std::expected<RgbaImage, std::string> capture_window_frame(App& app, const Window& window);

}  // namespace fw
