#pragma once
// A test window for action components: what `make` builds, in a padded row on a white page,
// with lookups of painted parts, pixels and accessibility nodes (header only).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"

namespace vorl::components::testing {

inline const fw::Hsla kPage = fw::rgba(0xffffffff);

struct ActionWindow {
  // The page as a view of its own, drawn from its cache unless it is notified: render counts
  // then show which changes re-render it.
  struct Page {
    ActionWindow* owner;
    fw::AnyElement render(fw::Window&, fw::Context<Page>&) {
      return fw::AnyElement(fw::div()
                                .size_full()
                                .bg(kPage)
                                .flex()
                                .flex_col()
                                .items_start()
                                .p(fw::px(20))
                                .child(owner->make()));
    }
  };

  fw::TestApp t;
  std::function<fw::AnyElement()> make;
  fw::Entity<Page> page = t.app().new_entity<Page>(Page{this});
  std::optional<fw::testing::TestWindow> win;

  explicit ActionWindow(std::function<fw::AnyElement()> m, fw::Size size = {480, 240})
      : make(std::move(m)) {
    win.emplace(t, size, [this](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::StyleRefinement full;
      full.width = fw::layout::percent(100);
      full.height = fw::layout::percent(100);
      return fw::AnyView(page).cached(full);
    });
  }

  // Draws the page again (after the test changed what `make` reads).
  void refresh() {
    t.update(
        [&](fw::App& a) { page.update(a, [](Page&, fw::Context<Page>& cx) { cx.notify(); }); });
    win->draw();
  }

  fw::Window& window() { return win->window(); }
  fw::App& app() { return t.app(); }

  // Renders of the page so far.
  std::uint64_t renders() { return window().render_count(page.id()); }

  // The accessibility node of the element whose own id is `id`.
  const fw::accessibility::Node* node(const fw::ElementId& id) {
    for (const auto& n : window().accessibility_tree().nodes) {
      if (!n.key.id.path.empty() && n.key.id.path.back() == id) return &n;
    }
    return nullptr;
  }

  // The RGBA bytes of a pixel of the presented frame.
  std::array<int, 4> pixel(float x, float y) {
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(window(), renderer);
    if (!img) return {-1, -1, -1, -1};
    const auto at =
        (static_cast<std::uint32_t>(y) * img->width + static_cast<std::uint32_t>(x)) * 4;
    return {img->pixels[at], img->pixels[at + 1], img->pixels[at + 2], img->pixels[at + 3]};
  }
};

// The colour as RGBA bytes after compositing over the white page.
inline std::array<int, 4> on_page(fw::Hsla c) {
  const fw::Rgba v = fw::to_rgba(c);
  auto ch = [&](float x) { return static_cast<int>(std::lround((x * v.a + (1 - v.a)) * 255)); };
  return {ch(v.r), ch(v.g), ch(v.b), 255};
}

// Colours of painted text in the presented frame, in order.
inline std::vector<fw::Hsla> text_colors(const fw::Window& w) {
  std::vector<fw::Hsla> out;
  for (const auto& p : w.scene().primitives) {
    if (const auto* t = std::get_if<fw::PaintText>(&p.kind)) out.push_back(t->style.color);
  }
  return out;
}

// Same colour as 8-bit RGBA.
inline bool same_rgba8(fw::Hsla a, fw::Hsla b) {
  const fw::Rgba x = fw::to_rgba(a), y = fw::to_rgba(b);
  auto byte = [](float v) { return std::lround(std::clamp(v, 0.0f, 1.0f) * 255); };
  return byte(x.r) == byte(y.r) && byte(x.g) == byte(y.g) && byte(x.b) == byte(y.b) &&
         byte(x.a) == byte(y.a);
}

}  // namespace vorl::components::testing
