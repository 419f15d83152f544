// Frames of the library's form controls on the off-screen Qt backend.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/forms/slider.h"
#include "ui-library/theme/design.h"

namespace {

using namespace vorl::components;

// ---- Slider ----

constexpr fw::Size kSliderViewport = {480, 120};

// One reader-settings slider (maximum width, 10 to 100 in steps of 5) with its bubble.
struct SliderPage {
  fw::AnyElement render(fw::Window&, fw::Context<SliderPage>&) {
    fw::Div holder = fw::div().p(fw::px(40)).size_full();
    holder.child(fw::AnyElement(new_slider("max-width")
                                    .with_range(10, 100)
                                    .with_step(5)
                                    .with_default_value({60})
                                    .with_tooltip(true)));
    return fw::AnyElement(std::move(holder));
  }
};

struct SliderFixture {
  std::shared_ptr<fw::platform::Platform> platform;
  std::shared_ptr<fw::App> app;
  std::shared_ptr<fw::TextSystem> text;
  std::unique_ptr<fw::platform::SceneRenderer> renderer;
  QImage backing{static_cast<int>(kSliderViewport.width), static_cast<int>(kSliderViewport.height),
                 QImage::Format_ARGB32_Premultiplied};
  std::unique_ptr<fw::Window> window;

  SliderFixture() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform = fw::platform::make_qt_platform();
    app = fw::App::create(platform);
    text = fw::platform::make_qt_text_system();
    if (!text->add_fonts(fw::bundled_fonts())) std::abort();
    renderer = std::make_unique<fw::platform::SceneRenderer>(text);
    app->update([](fw::App& a) { vorl::theme::apply_theme(a); });
    window = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kSliderViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto root = app->update([](fw::App& a) { return a.new_entity<SliderPage>(SliderPage{}); });
    window->set_root(fw::AnyView(root));
    draw();
    draw();  // the track's bounds are kept from the first layout
  }
  ~SliderFixture() { app->shutdown(); }
  void draw() {
    app->update([&](fw::App& a) { window->draw(a); });
  }
  void paint() {
    backing.fill(Qt::white);
    QPainter p(&backing);
    renderer->painter().paint(window->scene(), p, 1);
  }
  void send(fw::PlatformInput input) {
    app->update([&](fw::App& a) { window->dispatch_event(input, a); });
  }
};

// One step of a thumb drag: a pointer move sets the value, the slider renders again and the
// frame is painted. The pointer sweeps back and forth so that every step changes the value.
void BM_SliderDragStep(benchmark::State& state) {
  SliderFixture f;
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  const float y = 48;  // the track's middle line
  f.send(fw::MouseDownEvent{fw::MouseButton::Left, {240, y}, {}, 1});
  f.draw();
  f.send(fw::MouseMoveEvent{{260, y}, left, {}});  // past the drag threshold
  f.draw();
  const fw::EntityId view = *f.window->drawn_views().begin();
  const auto renders = f.window->render_count(view);
  float x = 60;
  float dx = 45;
  for (auto _ : state) {
    x += dx;
    if (x > 420 || x < 60) dx = -dx;
    f.send(fw::MouseMoveEvent{{x, y}, left, {}});
    f.draw();
    f.paint();
  }
  if (f.window->active_drag() == nullptr) state.SkipWithError("the drag did not start");
  // Every step must have moved the thumb and rendered the slider again.
  if (f.window->render_count(view) - renders < state.iterations()) {
    state.SkipWithError("a step left the value where it was");
  }
}
BENCHMARK(BM_SliderDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
