#pragma once
// A test window showing one `Markdown` document with the bundled fonts, a fake clipboard and a
// recording URL opener, and helpers that find the document's text lines in the painted scene.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/testing/fake_clipboard.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/markdown/view.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/system.h"

namespace vorl::components::testing {

class MarkdownWindow {
 public:
  // `setup` runs in the app before the first frame; with `scroller` the document sits in a
  // vertically scrolling box that fills the rest of the window.
  explicit MarkdownWindow(std::string source, fw::Size size = {800, 600}, bool dark = false,
                          std::function<void(fw::App&)> setup = {}, bool scroller = false)
      : source_(std::make_shared<std::string>(std::move(source))) {
    t.update([&](fw::App& app) {
      if (setup) setup(app);
      install_builtin_icons(app);
      register_library_actions(app);
      register_markdown_keymap(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      router::set_url_opener(
          [this](std::string_view url) {
            opened.emplace_back(url);
            return true;
          },
          app);
    });
    use::set_clipboard(t.app(), clipboard);
    win.emplace(
        t, size,
        [this, scroller](fw::Window&, fw::App&) -> fw::AnyElement {
          Markdown doc(doc_id, source_);
          if (handler) doc.on_link_click = std::make_shared<const LinkHandler>(*handler);
          doc.outer_spacing = outer_spacing;
          doc.scroll_spy = spy;
          fw::Div page = fw::div()
                             .id("page")
                             .size_full()
                             .flex()
                             .flex_col()
                             .track_focus(outside)
                             .child(fw::AnyElement(
                                 fw::div().id("elsewhere").track_focus(other).h(fw::px(10))));
          if (scroller) {
            page.child(fw::AnyElement(fw::div()
                                          .id("scroller")
                                          .flex_1()
                                          .min_h(fw::px(0))
                                          .overflow_y_scroll()
                                          .track_scroll(scroll)
                                          .child(fw::AnyElement(std::move(doc)))));
          } else {
            page.child(fw::AnyElement(std::move(doc)));
          }
          return fw::AnyElement(std::move(page));
        },
        1, fw::testing::bundled_text_system());
    win->draw();
  }

  // The text changes in place: the document shares it, as a caller that keeps its text does.
  void set_source(std::string source) {
    *source_ = std::move(source);
    win->refresh();
  }

  // The painted text lines of selectable texts, in paint order: each with its top-left and the
  // width of its first row.
  struct Line {
    fw::Point origin;
    float line_height = 0;
    float width = 0;
    std::size_t rows = 0;
    fw::Point center() const { return {origin.x + width / 2, origin.y + line_height / 2}; }
  };
  std::vector<Line> lines() {
    std::vector<Line> out;
    for (const auto& p : win->window().scene().primitives) {
      if (const auto* line = std::get_if<fw::PaintLine>(&p.kind)) {
        Line l;
        l.origin = line->origin;
        l.line_height = line->line_height;
        l.rows = line->layout ? line->layout->rows.size() : 0;
        l.width = line->layout && !line->layout->rows.empty() ? line->layout->rows.front().width : 0;
        out.push_back(l);
      }
    }
    return out;
  }

  std::string clipboard_text() const { return clipboard->text().value_or(""); }

  fw::TestApp t;
  std::shared_ptr<fw::testing::FakeClipboard> clipboard =
      std::make_shared<fw::testing::FakeClipboard>();
  std::vector<std::string> opened;
  std::optional<LinkHandler> handler;
  std::shared_ptr<ScrollspyPositions> spy;
  bool outer_spacing = false;
  fw::ElementId doc_id{"doc"};
  fw::FocusHandle outside, other;
  fw::ScrollHandle scroll;
  std::optional<fw::testing::TestWindow> win;

 private:
  std::shared_ptr<std::string> source_;
};

}  // namespace vorl::components::testing
