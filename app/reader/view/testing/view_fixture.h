#pragma once
// What the reader view's tests share (header only): an open reader drawn in the test window by
// one render function of the view, redrawn whenever the reader changes, and lookups in what the
// window drew.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "app/reader/testing/reader_fixture.h"
#include "framework/accessibility/accessibility.h"

namespace velpra::ui::testing {

using ReaderDraw =
    std::function<fw::AnyElement(Reader&, const reader::ReaderSettings&, fw::Window&,
                                 fw::Context<Reader>&)>;

// A view that draws the reader through one render function, as the reader's own view would
// (the chapter kept open, the settings read once per frame).
struct ReaderViewHost {
  fw::Entity<Reader> reader;
  ReaderDraw draw;
  fw::Subscription watch;

  fw::AnyElement render(fw::Window& window, fw::Context<ReaderViewHost>& cx) {
    return reader.update(cx.app(), [&](Reader& r, fw::Context<Reader>& rcx) {
      reader::open_chapter(r, rcx);
      const reader::ReaderSettings settings = r.settings.get(rcx);
      return draw(r, settings, window, rcx);
    });
  }
};

class ReaderViewFixture : public OpenReaderFixture {
 public:
  // Opens the reader at `location` and draws it with `draw` from now on.
  fw::Entity<Reader> show(std::string_view location, ReaderDraw draw) {
    auto reader = open_at(location);
    shown_reader = reader;
    auto host = f.t.update([&](fw::App& app) {
      return app.new_entity<ReaderViewHost>([&](fw::Context<ReaderViewHost>& cx) {
        ReaderViewHost h{reader, std::move(draw), {}};
        h.watch = cx.observe(reader, [](ReaderViewHost&, const fw::Entity<Reader>&,
                                        fw::Context<ReaderViewHost>& cx) { cx.notify(); });
        return h;
      });
    });
    f.shown = fw::AnyView(host);
    f.win.refresh();
    f.t.run_until_parked();
    f.win.draw();
    return reader;
  }

  // Changes the reader, then lets the window draw what changed.
  template <class F>
  auto change(F&& body) {
    if constexpr (std::is_void_v<decltype(with(*shown_reader, body))>) {
      with(*shown_reader, body);
      settle();
    } else {
      auto out = with(*shown_reader, body);
      settle();
      return out;
    }
  }

  void settle() {
    f.t.run_until_parked();
    f.win.draw();
  }

  const fw::accessibility::Tree& tree() { return f.win.window().accessibility_tree(); }

  // The first node named `name`; null when none.
  const fw::accessibility::Node* node_named(std::string_view name) {
    for (const auto& node : tree().nodes)
      if (node.name == name) return &node;
    return nullptr;
  }

  // Whether any text of the last frame equals `text`.
  bool shows_text(std::string_view text) {
    for (const auto& t : tree().texts)
      if (t == text) return true;
    return false;
  }

  bool has(const char* id) { return f.win.find(fw::ElementId(id)).has_value(); }
  void click(const char* id) {
    f.win.click(f.win.center_of(fw::ElementId(id)));
    settle();
  }

  std::optional<fw::Entity<Reader>> shown_reader;
};

}  // namespace velpra::ui::testing
