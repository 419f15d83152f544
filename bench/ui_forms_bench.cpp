// Frames of the library's form controls on the off-screen Qt backend at 1180 × 760.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/text/bundled_fonts.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/form_field/form_field.h"
#include "ui-library/components/forms/checkbox.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/theme/design.h"

namespace {

using namespace vorl::components;
constexpr fw::Size kFormsViewport = {1180, 760};

struct FormsFixture {
  std::shared_ptr<fw::platform::Platform> platform;
  std::shared_ptr<fw::App> app;
  std::shared_ptr<fw::TextSystem> text;
  std::unique_ptr<fw::platform::SceneRenderer> renderer;
  QImage backing{static_cast<int>(kFormsViewport.width), static_cast<int>(kFormsViewport.height),
                 QImage::Format_ARGB32_Premultiplied};
  FormsFixture() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    platform = fw::platform::make_qt_platform();
    app = fw::App::create(platform);
    text = fw::platform::make_qt_text_system();
    if (!text->add_fonts(fw::bundled_fonts())) std::abort();
    renderer = std::make_unique<fw::platform::SceneRenderer>(text);
    app->update([](fw::App& a) {
      vorl::theme::apply_theme(a);
      install_builtin_icons(a);
    });
  }
  ~FormsFixture() { app->shutdown(); }
  // The page drawn as a cached view inside the root, so that its render count shows whether
  // anything made it render again.
  template <class Page>
  struct Shell {
    fw::Entity<Page> page;
    fw::AnyElement render(fw::Window&, fw::Context<Shell>&) {
      fw::StyleRefinement full;
      full.width = fw::layout::percent(100);
      full.height = fw::layout::percent(100);
      return fw::AnyView(page).cached(full);
    }
  };
  template <class Page>
  std::pair<std::unique_ptr<fw::Window>, fw::EntityId> window(Page page) {
    auto w = std::make_unique<fw::Window>(
        *app, fw::WindowOptions{kFormsViewport, 16, 1, fw::layout::Direction::Ltr, text});
    auto [root, id] = app->update([&](fw::App& a) {
      auto inner = a.new_entity<Page>(std::move(page));
      return std::pair(a.new_entity<Shell<Page>>(Shell<Page>{inner}), inner.id());
    });
    w->set_root(fw::AnyView(root));
    app->update([&](fw::App& a) { w->draw(a); });
    return {std::move(w), id};
  }
  void draw(fw::Window& w, bool refresh = true) {
    if (refresh) w.refresh();
    app->update([&](fw::App& a) { w.draw(a); });
  }
  void paint(fw::Window& w) {
    backing.fill(Qt::white);
    QPainter p(&backing);
    renderer->painter().paint(w.scene(), p, 1);
  }
  bool move(fw::Window& w, fw::Point at) {
    return app->update([&](fw::App& a) {
      return w.dispatch_event(fw::PlatformInput(fw::MouseMoveEvent{at, {}, {}}), a);
    });
  }
};

FormsFixture& forms_fixture() {
  static FormsFixture f;
  return f;
}

// ---- Checkbox, switch, form field ----

// A settings-like page: 40 form fields in two columns, alternately a switch and a checkbox
// (every fourth a card), each field with a hint, every fifth with an error.
struct ToggleSettingsPage {
  int only = 0;  // 0 mixed; 1 switches, 2 list checkboxes, 3 card checkboxes only
  fw::AnyElement render(fw::Window&, fw::Context<ToggleSettingsPage>&) {
    fw::Div grid = fw::div().flex().flex_wrap().gap(fw::px(12)).p(fw::px(16)).size_full();
    for (int i = 0; i < 40; ++i) {
      FormField field = new_form_field("Setting " + std::to_string(i)).with_hint("Hint");
      if (i % 5 == 0) (void)std::move(field).with_error("Needs a value.");
      (void)std::move(field).with_control([i, only = only](const FormFieldContext& cx, fw::App&) {
        if (only == 1 || (only == 0 && i % 2 == 0)) {
          return FormControl{fw::AnyElement(new_switch(fw::ElementId("switch", i))
                                                .with_label("Enabled")
                                                .with_default_value(i % 3 == 0)
                                                .with_field(cx)),
                             std::nullopt};
        }
        Checkbox box = new_checkbox(fw::ElementId("check", i))
                           .with_label("Include")
                           .with_description("Applies to new series")
                           .with_default_value(CheckState(i % 3))
                           .with_field(cx);
        if (only == 3 || (only == 0 && i % 4 == 1)) {
          (void)std::move(box).with_variant(CheckboxVariant::Card);
        }
        return FormControl{fw::AnyElement(std::move(box)), std::nullopt};
      });
      grid.child(fw::AnyElement(fw::div().w(fw::px(270)).child(fw::AnyElement(std::move(field)))));
    }
    return fw::AnyElement(std::move(grid));
  }
};

// Render, layout and paint into the scene; the argument adds QPainter.
void BM_ToggleSettingsFrame(benchmark::State& state) {
  auto& f = forms_fixture();
  auto w = f.window(ToggleSettingsPage{}).first;
  for (auto _ : state) {
    f.draw(*w);
    if (state.range(0) != 0) f.paint(*w);
  }
  state.SetLabel(state.range(0) != 0 ? "with QPainter" : "into the scene");
}
BENCHMARK(BM_ToggleSettingsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Pointer moves across the page, each followed by a frame: switches and list checkboxes keep no
// hover state, so the page does not render; unchecked cards change their look under the pointer.
void BM_ToggleSettingsPointerSweep(benchmark::State& state) {
  auto& f = forms_fixture();
  auto [w, page] = f.window(ToggleSettingsPage{static_cast<int>(state.range(0))});
  const auto renders = w->render_count(page);
  float x = 0;
  for (auto _ : state) {
    x = x > 1170 ? 0 : x + 7;
    benchmark::DoNotOptimize(f.move(*w, {x, 40 + static_cast<float>(static_cast<int>(x) % 600)}));
    f.draw(*w, false);
  }
  // Only the cards' hover look renders the page (entering or leaving a card).
  state.counters["page renders"] = static_cast<double>(w->render_count(page) - renders);
}
BENCHMARK(BM_ToggleSettingsPointerSweep)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
