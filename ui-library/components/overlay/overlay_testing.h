#pragma once
// Small helpers for the overlay tests: boxes, a test window whose build reads the test's variables,
// and the motion values an element was last drawn with.

#include <functional>
#include <optional>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window.h"

namespace vorl::components::overlay_testing {

inline fw::Div abs_box(fw::ElementId id, float x, float y, float w, float h) {
  fw::Div d;
  d.id(std::move(id));
  d.style().position = fw::layout::Position::Absolute;
  d.style().inset.left = fw::layout::px(x);
  d.style().inset.top = fw::layout::px(y);
  d.style().width = fw::layout::px(w);
  d.style().height = fw::layout::px(h);
  return d;
}

inline fw::Div full_root() {
  fw::Div d;
  d.id("root");
  d.style().width = fw::layout::percent(100);
  d.style().height = fw::layout::percent(100);
  return d;
}

// A test window drawing `build` inside a full-size root.
struct Harness {
  using Build = std::function<fw::AnyElement(fw::Window&, fw::App&)>;
  fw::TestApp t;
  Build build;
  std::optional<fw::testing::TestWindow> win;

  explicit Harness(fw::Size size = {400, 300}) {
    win.emplace(t, size, [this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      return build ? build(w, a) : fw::AnyElement(full_root());
    });
  }
  void set(Build b) {
    build = std::move(b);
    win->refresh();
  }
  fw::Window& window() { return win->window(); }
  fw::App& app() { return t.app(); }
  void refresh() { win->refresh(); }
  void advance(fw::Duration d) { win->advance_clock(d); }

  // The animation values of the drawn element whose own id is `id`.
  std::optional<fw::LayerValues> layer_of(const fw::ElementId& id) {
    for (const auto& [gid, b] : window().drawn_elements()) {
      if (!gid.path.empty() && gid.path.back() == id) return window().layer_values(gid, app());
    }
    return std::nullopt;
  }
};

}  // namespace vorl::components::overlay_testing
