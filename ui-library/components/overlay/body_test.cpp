/*
 * Renders `render_overlay_body` into a fixed-size panel in a test window and checks which parts
 * exist, where they sit and what closing does. The fixture keeps a `make` function and builds a
 * new `OverlayBody` from it at every render, so each `show` starts from fresh fields. A fake close
 * button of known size takes the place of the normal one, which lets corner positions be computed
 * exactly. Its click runs the callback it was given and ends up in the fixture's `closed` counter.
 */
#include "ui-library/components/overlay/body.h"

#include <gtest/gtest.h>

#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using overlay_testing::full_root;
using overlay_testing::Harness;

// Stands in for the close button: a 24 px box under the id it is given, remembering its label.
struct FakeClose {
  std::string label;
  int clicks = 0;
  CloseButtonBuilder builder() {
    // The builder holds `this`, so the `FakeClose` has to outlive the elements built from it. Each
    // render overwrites `label`.
    return [this](const fw::ElementId& id, const CloseButtonSpec&, std::string l,
                  OverlayCallback click, fw::Window&, fw::App&) -> fw::AnyElement {
      label = std::move(l);
      fw::Div d;
      d.id(id);
      return std::move(d)
          .w(fw::px(24))
          .h(fw::px(24))
          .on_click([click = std::move(click)](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
            click(w, a);
          });
    };
  }
};

fw::AnyElement block(const char* id, float h) {
  fw::Div d;
  d.id(id);
  return std::move(d).w(fw::px(50)).h(fw::px(h));
}

// A 300 × 400 panel holding the body built by `make` for the overlay "sheet".
struct BodyFixture {
  Harness h{{600, 600}};
  FakeClose close;
  int closed = 0;
  bool inner_scroll = false;
  std::function<OverlayBody()> make;
  // Number of children the last render returned.
  std::size_t parts = 0;

  void show(std::function<OverlayBody()> m, std::optional<fw::layout::Direction> dir = {}) {
    make = std::move(m);
    if (dir) h.window().set_layout_direction(*dir);
    h.set([this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      // With `set_open` left empty, a close shows up only as one more in `closed`.
      CloseRequest request;
      request.on_close = [this](fw::Window&, fw::App&) { ++closed; };
      auto children = render_overlay_body(make(), "sheet", theme::current_resolved_theme(a),
                                          request, inner_scroll, close.builder(), w, a);
      parts = children.size();
      fw::Div panel;
      panel.id("panel");
      panel.relative().flex().flex_col().w(fw::px(300)).h(fw::px(400)).overflow_hidden();
      for (auto& c : children) panel.child(std::move(c));
      return full_root().child(std::move(panel));
    });
  }
  // Empty when no element with that id was drawn, so a test dereferences it only where the element
  // must exist.
  std::optional<fw::Bounds> at(const fw::ElementId& id) { return h.win->find(id); }
};

TEST(OverlayBodyLayout, ContentReplacesEverythingAndNothingShowsForNothing) {
  BodyFixture f;
  f.show([] {
    OverlayBody b;
    b.title = "Hidden";
    b.content = block("own", 20);
    return b;
  });
  // The title and the default close button are both configured here, yet `content` alone is
  // returned.
  EXPECT_EQ(f.parts, 1u);
  EXPECT_TRUE(f.at("own"));
  EXPECT_FALSE(f.at(fw::child_id("sheet", "close")));

  f.show([] {
    OverlayBody b;
    // A default `OverlayBody` has a close button, so it must be reset to get a truly empty panel.
    b.close_button.reset();
    return b;
  });
  EXPECT_EQ(f.parts, 0u);
  f.show([] {
    OverlayBody b;
    b.close_button.reset();
    b.keep_body = true;
    return b;
  });
  EXPECT_EQ(f.parts, 1u);
  EXPECT_TRUE(f.at(fw::child_id("sheet", "body")));
  f.show([] {
    OverlayBody b;
    b.close_button.reset();
    b.title = "Title only";
    return b;
  });
  // The one part is the title's header; an empty `body` without `keep_body` adds no area of its
  // own.
  EXPECT_EQ(f.parts, 1u);
  EXPECT_FALSE(f.at(fw::child_id("sheet", "body")));
}

TEST(OverlayBodyLayout, ACloseButtonAloneGivesA64PixelBarAndSitsInTheInlineEndCorner) {
  for (auto dir : {fw::layout::Direction::Ltr, fw::layout::Direction::Rtl}) {
    BodyFixture f;
    f.show(
        [] {
          OverlayBody b;
          b.body.push_back(block("row", 20));
          return b;
        },
        dir);
    const fw::Bounds body = *f.at(fw::child_id("sheet", "body"));
    // This is a window coordinate, so it also relies on the panel starting at y 0.
    EXPECT_EQ(body.origin.y, 64);
    const fw::Bounds panel = *f.at("panel");
    const fw::Bounds button = *f.at(fw::child_id("sheet", "close"));
    EXPECT_EQ(button.origin.y - panel.origin.y, 16);
    if (dir == fw::layout::Direction::Ltr) {
      // The button's right edge lies 284 px from the panel's left edge, so its own x offset is
      // 260.
      EXPECT_EQ(button.origin.x + 24, panel.origin.x + 300 - 16);
    } else {
      EXPECT_EQ(button.origin.x, panel.origin.x + 16);
    }
    EXPECT_EQ(f.close.label, "Close");
    f.h.win->click(f.h.win->center_of(fw::child_id("sheet", "close")));
    EXPECT_EQ(f.closed, 1);
  }
}

TEST(OverlayBodyLayout, ACustomHeaderHidesTheCloseButton) {
  BodyFixture f;
  f.show([] {
    OverlayBody b;
    // The close button stays configured, so only `header` can account for its absence.
    b.header = block("own-header", 20);
    return b;
  });
  EXPECT_TRUE(f.at("own-header"));
  EXPECT_FALSE(f.at(fw::child_id("sheet", "close")));
}

TEST(OverlayBodyLayout, AFooterIsRuledOffOnlyWhenSomethingPrecedesIt) {
  BodyFixture f;
  f.show([] {
    OverlayBody b;
    b.close_button.reset();
    b.footer = block("foot", 20);
    return b;
  });
  EXPECT_EQ(f.at("foot")->origin.y, 16);  // padding only
  f.show([] {
    OverlayBody b;
    b.close_button.reset();
    b.body.push_back(block("row", 20));
    b.footer = block("foot", 20);
    return b;
  });
  const fw::Bounds body = *f.at(fw::child_id("sheet", "body"));
  // Below the body come a 1 px rule and then 16 px of footer padding.
  EXPECT_EQ(f.at("foot")->origin.y, body.origin.y + body.size.height + 1 + 16);
  EXPECT_EQ(f.at("foot")->origin.x, f.at("panel")->origin.x + 24);  // at the start by default

  f.show([] {
    OverlayBody b;
    b.close_button.reset();
    b.footer = block("foot", 20);
    b.footer_end = true;
    return b;
  });
  const fw::Bounds panel = *f.at("panel");
  // The block starts 300 - 24 - 50 = 226 px from the panel's left edge.
  EXPECT_EQ(f.at("foot")->origin.x, panel.origin.x + panel.size.width - 24 - 50);
}

TEST(OverlayBodyLayout, AnInnerScrollingBodyScrollsWithTheWheelAndShowsItsScrollbar) {
  BodyFixture f;
  f.inner_scroll = true;
  f.show([] {
    OverlayBody b;
    b.title = "Long";
    // 2000 px of content in a 400 px panel guarantees overflow.
    b.body.push_back(block("tall", 2000));
    return b;
  });
  EXPECT_TRUE(f.at(fw::child_id("sheet", "body-scrollbar")));
  const float before = f.at("tall")->origin.y;
  // A negative vertical delta moves the content up, so the block's y must drop.
  f.h.win->scroll(f.h.win->center_of(fw::child_id("sheet", "body")),
                  fw::ScrollDelta{fw::ScrollDelta::Kind::Pixels, {0, -200}});
  f.h.advance(std::chrono::milliseconds(1000));
  EXPECT_LT(f.at("tall")->origin.y, before);
}

}  // namespace
}  // namespace vorl::components
