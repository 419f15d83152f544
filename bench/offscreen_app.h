#pragma once
// The app of a frame benchmark: Qt's off-screen platform, the bundled fonts, the theme and the
// built-in icons, and a backing image of the viewport's size that frames are painted into.

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "framework/app/app.h"
#include "framework/app/application.h"
#include "framework/platform/qt/detail/presented_frame.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/window.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

struct OffscreenApp {
  std::shared_ptr<fw::platform::Platform> platform;
  std::shared_ptr<fw::App> app;
  std::shared_ptr<fw::TextSystem> text;
  std::unique_ptr<fw::platform::SceneRenderer> renderer;
  QImage backing;

  explicit OffscreenApp(fw::Size viewport)
      : backing(static_cast<int>(viewport.width), static_cast<int>(viewport.height),
                QImage::Format_ARGB32_Premultiplied) {
    // The allocator as the program sets it up: with glibc's own thresholds instead, a scroll
    // through the library took and gave back a mapping for each picture-sized block.
    fw::apply_allocator_settings();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform = fw::platform::make_qt_platform();
    app = fw::App::create(platform);
    text = fw::platform::make_qt_text_system();
    if (!text->add_fonts(fw::bundled_fonts())) std::abort();
    renderer = std::make_unique<fw::platform::SceneRenderer>(text);
    app->update([](fw::App& a) {
      vorl::theme::apply_theme(a);
      vorl::components::install_builtin_icons(a);
    });
  }
  ~OffscreenApp() { app->shutdown(); }
  OffscreenApp(const OffscreenApp&) = delete;
  OffscreenApp& operator=(const OffscreenApp&) = delete;

  // Paints the window's last scene into the backing image with QPainter.
  void paint(const fw::Window& w) {
    backing.fill(Qt::white);
    QPainter p(&backing);
    renderer->painter().paint(w.scene(), p, 1);
    presented.forget();
  }
  // Paints into the backing image what changed since the frame it shows, as a window does.
  void present(const fw::Window& w) {
    const fw::platform::PresentedFrame::Surface surface{backing.size(), 1, Qt::white};
    last_moved = false;
    if (presented.prepare(renderer->painter(), w.scene(), surface, &backing).isEmpty()) return;
    last_moved = presented.moves_pixels();
    QPainter p(&backing);
    presented.paint(renderer->painter(), w.scene(), p);
  }

  // Runs the loop until `w` asks for a frame (for at most `limit`), then until Qt's update request
  // would fire, 5 ms after the ask (X11 gives no frame clock): the frame comes when the program
  // would draw it, and an animation does not draw frame after frame with no gap. Whether `w`
  // asked.
  bool wait_for_frame(const fw::Window& w, std::chrono::milliseconds limit) {
    platform->run_until([&] { return w.needs_draw(); }, app->now() + limit);
    if (!w.needs_draw()) return false;
    platform->run_until([] { return false; }, app->now() + std::chrono::milliseconds(5));
    return true;
  }

  // Has the painter make ready what `w` draws ahead, as the program's window does.
  void follow(fw::Window& w) {
    w.on_drawn_ahead(
        [this](std::span<const fw::Primitive> primitives, std::span<const fw::Bounds> clips) {
          renderer->painter().warm_texts(primitives, clips, 1);
        });
  }

  fw::platform::PresentedFrame presented;
  // Whether the last `present` moved the pixels it kept instead of painting them again.
  bool last_moved = false;
};
