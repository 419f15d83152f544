#include "framework/window/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/animation/clock.h"
#include "framework/animation/layer_element.h"
#include "framework/app/test_app.h"
#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "framework/element/layers.h"
#include "framework/element/text.h"
#include "framework/element/uniform_list.h"
#include "framework/window/render_alone.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/view.h"

// g++ 12 takes the element ids these tests copy for uninitialised where it
// inlines std::variant or std::optional (a false alarm of its -O2 flow analysis).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace fw {
namespace {

using Builder = std::function<AnyElement(Window&, App&)>;

// A view whose render is given by the test.
struct Scripted {
  Builder build;
  AnyElement render(Window& window, Context<Scripted>& cx) { return build(window, cx.app()); }
};

struct Counter {
  int value = 0;
};

// Logs "drop NAME" when destroyed.
struct Tracked {
  std::vector<std::string>* log = nullptr;
  std::string name;
  Tracked(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
  Tracked(Tracked&& o) noexcept : log(std::exchange(o.log, nullptr)), name(std::move(o.name)) {}
  Tracked& operator=(Tracked&& o) noexcept {
    log = std::exchange(o.log, nullptr);
    name = std::move(o.name);
    return *this;
  }
  ~Tracked() {
    if (log) log->push_back("drop " + name);
  }
};

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : window(t.app(), WindowOptions{{400, 300}}) {}

  Entity<Scripted> set_root(Builder build) {
    auto root = t.app().new_entity<Scripted>(Scripted{std::move(build)});
    window.set_root(AnyView(root));
    return root;
  }
  void draw() { window.draw(t.app()); }

  std::vector<std::string> log;  // outlives the app, whose last flush may still write to it
  TestApp t;
  Window window;
};

GlobalElementId path(std::initializer_list<ElementId> ids) { return {std::vector<ElementId>(ids)}; }

TEST(ElementIds, ChildIdsAreDistinctFromTextsAndOtherParents) {
  ElementId menu("menu");
  struct Case {
    ElementId a, b;
    bool equal;
  } cases[] = {
      {child_id(menu, "item-3"), ElementId("item-3"), false},
      {child_id(menu, "x"), child_id(ElementId("other"), "x"), false},
      {child_id(menu, "x"), child_id(ElementId("menu"), "x"), true},
      {child_id(child_id(menu, "row"), "x"), child_id(child_id(ElementId("menu"), "row"), "x"),
       true},
      {child_id(child_id(menu, "row"), "x"), child_id(child_id(menu, "col"), "x"), false},
      {child_id(child_id(menu, "row"), "x"), child_id(menu, "x"), false},
      {format_element_id("item", 3), ElementId("item-3"), true},
      {ElementId("toast-slot", 4), ElementId("toast-slot", 4), true},
      {ElementId("toast-slot", 4), ElementId("toast-slot", 5), false},
      {ElementId(7), ElementId("7"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << to_string(c.a) << " vs " << to_string(c.b);
    if (c.equal) {
      EXPECT_EQ(hash_value(c.a), hash_value(c.b));
    }
  }
  EXPECT_EQ(to_string(child_id(ElementId("toast-slot", 2), "close")), "toast-slot:2/close");
  EXPECT_TRUE(path({"a", "b", "c"}).starts_with(path({"a", "b"})));
  EXPECT_FALSE(path({"a", "b"}).starts_with(path({"a", "b", "c"})));
  EXPECT_FALSE(path({"b", "a"}).starts_with(path({"a"})));
}

TEST(Styles, RefinementsMergeFieldByFieldTheLaterWinning) {
  StyleRefinement base;
  base.width = layout::px(10);
  base.padding.top = layout::px(2);
  base.background = Fill(rgb(0xff0000));
  base.text.font_weight = 400;
  StyleRefinement caller;
  caller.padding.bottom = layout::px(5);
  caller.background = Fill(rgb(0x00ff00));
  caller.text.color = rgb(0x0000ff);
  refine(base, caller);
  EXPECT_EQ(base.width, layout::px(10));
  EXPECT_EQ(base.padding.top, layout::px(2));
  EXPECT_EQ(base.padding.bottom, layout::px(5));
  EXPECT_EQ(base.background, Fill(rgb(0x00ff00)));
  EXPECT_EQ(base.text.font_weight, 400);
  EXPECT_EQ(base.text.color, rgb(0x0000ff));
  // What a refinement sets can be asked.
  EXPECT_FALSE(caller.height.has_value());
  EXPECT_TRUE(caller.padding.bottom.has_value());

  TextStyle inherited;
  TextStyleRefinement child;
  child.font_size = layout::px(20);
  child.line_height = relative_line_height(1.5f);
  refine(inherited, child);
  EXPECT_FLOAT_EQ(line_height_px(inherited, 16), 30);
  EXPECT_EQ(inherited.font_weight, 400);
}

// A refinement keeps its plain fields in one block and its lists and texts beside it: copies,
// moves, comparisons, merges and the style made from it must carry both parts.
TEST(Styles, CopiesMovesMergesAndStylesCarryEveryPartOfARefinement) {
  struct Case {
    const char* name;
    std::function<void(StyleRefinement&)> set;
  } cases[] = {
      {"plain fields", [](StyleRefinement& r) {
         r.width = layout::px(10);
         r.margin.inline_start = layout::rems(1);
         r.transform = StyleTransform{.rotation = 0.5f};
         r.corner_radii.top_left = 4;
       }},
      {"lists and texts", [](StyleRefinement& r) {
         r.box_shadow = std::vector<BoxShadow>{{.blur = 3, .color = rgb(0x112233)}};
         r.text.font_family = std::string("A family name too long to be kept inline");
         r.text.font_features = std::vector<std::string>{"tnum"};
         r.text.truncation = std::optional<std::string>("…");
       }},
      {"both", [](StyleRefinement& r) {
         r.opacity = 0.5f;
         r.background = Fill(rgb(0x00ff00));
         r.box_shadow = std::vector<BoxShadow>{{.spread = -1, .inset = true}};
         r.text.color = rgb(0x0000ff);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StyleRefinement r;
    c.set(r);
    ASSERT_NE(r, StyleRefinement{});
    StyleRefinement copy = r;
    EXPECT_EQ(copy, r);
    StyleRefinement moved = std::move(copy);
    EXPECT_EQ(moved, r);
    StyleRefinement merged;
    refine(merged, r);
    EXPECT_EQ(merged, r);
    EXPECT_EQ(to_style(StyleRefinement(r)), to_style(r));
    // A difference in either part alone makes refinements (and styles) differ.
    StyleRefinement plain_differs = r;
    plain_differs.height = layout::px(1);
    EXPECT_NE(plain_differs, r);
    EXPECT_NE(to_style(plain_differs), to_style(r));
    StyleRefinement list_differs = r;
    list_differs.box_shadow = std::vector<BoxShadow>{};
    list_differs.text.font_fallbacks = std::vector<std::string>{"Serif"};
    EXPECT_NE(list_differs, r);
    EXPECT_NE(to_style(list_differs), to_style(r));
  }
}

// The keyed state under "root"/"box" in frames where the box is drawn or not.
TEST_F(WindowTest, KeyedStateLivesWhileDrawnInConsecutiveFrames) {
  bool show = true;
  int created = 0;
  set_root([&](Window& w, App& app) -> AnyElement {
    if (!show) return div().id("root");
    auto state = w.with_id(ElementId("box"), [&] {
      return w.with_keyed_state<Counter>("count", app, [&](Context<Counter>&) {
        ++created;
        return Counter{};
      });
    });
    w.with_id(ElementId("box"), [&] {
      w.with_element_state<Tracked>("tracked", [&](std::optional<Tracked> s, Window&) {
        return std::pair<int, Tracked>(0, s ? std::move(*s) : Tracked(&log, "box"));
      });
      w.on_element_state_drop<Tracked>("tracked", [&](App&) { log.push_back("hook"); });
    });
    (void)state;
    return div().id("root");
  });
  struct Step {
    bool show;
    int created;
    std::vector<std::string> log;
  } steps[] = {
      {true, 1, {}},
      {true, 1, {}},                     // kept
      {false, 1, {"drop box", "hook"}},  // dropped at the end of the first frame without it
      {false, 1, {"drop box", "hook"}},
      {true, 2, {"drop box", "hook"}},  // made anew
  };
  for (const auto& s : steps) {
    show = s.show;
    window.refresh();
    draw();
    t.run_until_parked();
    EXPECT_EQ(created, s.created);
    EXPECT_EQ(log, s.log);
  }
}

// A state made under an id that borrows its text is found again under the id that owns it.
TEST_F(WindowTest, AStaticTextIdKeepsTheStateOfTheSameOwnedId) {
  bool borrowed = true;
  int created = 0;
  set_root([&](Window& w, App& app) -> AnyElement {
    const ElementId box =
        borrowed ? ElementId(StaticText("box")) : ElementId(std::string("box"));
    w.with_id(box, [&] {
      w.with_keyed_state<Counter>("count", app, [&](Context<Counter>&) {
        ++created;
        return Counter{};
      });
    });
    return div().id("root");
  });
  for (bool b : {true, false, true}) {
    borrowed = b;
    window.refresh();
    draw();
    t.run_until_parked();
    EXPECT_EQ(created, 1);
  }
}

// With the host's setting, what a frame leaves (the frame before it with its listeners, the
// states it did not use) stays until the frame is presented, or until the next frame begins.
TEST_F(WindowTest, AFramesLeftoversGoOncePresentedWhenTheHostSaysSo) {
  window.release_spent_after_present(true);
  bool show = true;
  std::weak_ptr<int> listener_held;
  set_root([&](Window& w, App&) -> AnyElement {
    if (!show) return div().id("root");
    w.with_id(ElementId("box"), [&] {
      w.with_element_state<Tracked>("tracked", [&](std::optional<Tracked> s, Window&) {
        return std::pair<int, Tracked>(0, s ? std::move(*s) : Tracked(&log, "box"));
      });
      w.on_element_state_drop<Tracked>("tracked", [&](App&) { log.push_back("hook"); });
    });
    auto held = std::make_shared<int>(0);
    listener_held = held;
    return div().id("root").size_full().on_click(
        [held](const ClickEvent&, Window&, App&) { (void)held; });
  });
  struct Case {
    bool presented;  // release_spent after the frame without the box, or only the next draw
  };
  for (const Case c : {Case{true}, Case{false}}) {
    log.clear();
    show = true;
    window.refresh();
    draw();
    window.release_spent();
    t.run_until_parked();
    show = false;
    window.refresh();
    draw();
    t.run_until_parked();
    // Drawn, not presented yet: the box's state and the frame that held the listener are kept.
    EXPECT_EQ(log, std::vector<std::string>{}) << c.presented;
    EXPECT_FALSE(listener_held.expired()) << c.presented;
    if (c.presented) {
      window.release_spent();
    } else {
      window.refresh();
      draw();
    }
    t.run_until_parked();
    EXPECT_EQ(log, (std::vector<std::string>{"drop box", "hook"})) << c.presented;
    EXPECT_TRUE(listener_held.expired()) << c.presented;
  }
}

// The room a frame of thousands of elements took (its lists, layout slots, paths and the
// accessibility tree read from it) goes once the frames drawn are a fraction of it: a window
// keeps none for a page since left. A frame a few elements smaller keeps it. Drawn in a cached
// view, frames replaying it share the paths of the frame that drew it, which then come back as
// spares: those go as well.
struct Rows {
  std::size_t* count;
  AnyElement render(Window&, Context<Rows>&) {
    auto list = div().id("list").flex().flex_col();
    for (std::size_t i = 0; i < *count; ++i) {
      list.child(div()
                     .id(ElementId("row", static_cast<std::int64_t>(i)))
                     .h(px(20))
                     .bg(Fill(rgb(0x112233)))
                     .accessible_name("row")
                     .on_click([](const ClickEvent&, Window&, App&) {}));
    }
    // Deep, as a page's cards are: their paths are a good part of the frame.
    for (int depth = 0; depth < 8; ++depth) {
      list = div().id(ElementId("level", depth)).child(std::move(list));
    }
    return AnyElement(std::move(list));
  }
};

TEST_F(WindowTest, AFrameOfThousandsOfElementsLeftKeepsNoRoomForIt) {
  for (bool cached : {false, true}) {
    std::size_t count = 10;
    bool left = false;
    auto rows = t.app().new_entity<Rows>(Rows{&count});
    StyleRefinement box;
    box.width = px(100);
    box.height = px(100);
    // A window of its own: the other case's frames leave it nothing.
    Window page(t.app(), WindowOptions{{400, 300}});
    auto root = t.app().new_entity<Scripted>(Scripted{[&](Window&, App&) -> AnyElement {
      if (left) return div();
      if (cached) return div().child(AnyView(rows).cached(box));
      return div().child(AnyView(rows));
    }});
    page.set_root(AnyView(root));
    // With `read`, assistive technology reads each frame's tree. A cached view renders again
    // once, then frames replay it.
    const auto frames = [&](std::size_t n, bool read = false) {
      count = n;
      t.update([&](App& app) { app.notify(rows.id()); });
      for (int k = 0; k < 4; ++k) {
        if (k > 0) t.update([&](App& app) { app.notify(root.id()); });
        page.draw(t.app());
        if (read) (void)page.accessibility_tree();
        t.run_until_parked();
      }
      return page.frame_storage_bytes();
    };
    const std::size_t small = frames(10);
    const std::size_t large = frames(20'000, true);
    ASSERT_GT(large, 100 * small) << cached;
    EXPECT_GT(frames(19'000), large / 10 * 9) << cached;
    EXPECT_LT(frames(10), large / 20) << cached;
    // The page left: the last frames that replayed it hand its paths back as spares.
    (void)frames(20'000);
    left = true;
    EXPECT_LT(frames(0), large / 40) << cached;
  }
}

TEST_F(WindowTest, DisplayNoneKeepsTheSubtreesState) {
  bool hidden = false;
  int created = 0;
  set_root([&](Window&, App&) -> AnyElement {
    struct Panel {
      int* created;
      AnyElement render(Window& w, App& app) && {
        w.with_keyed_state<Counter>("scroll", app, [&](Context<Counter>&) {
          ++*created;
          return Counter{};
        });
        return div().h(px(10));
      }
    };
    auto panel = div().id("panel").child(Panel{&created});
    if (hidden) panel.hidden();
    return div().child(std::move(panel));
  });
  for (bool h : {false, true, true, false}) {
    hidden = h;
    window.refresh();
    draw();
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(window.element_bounds(path({"panel"}))->size.height, 10);
}

TEST_F(WindowTest, TwoElementsWithOneIdStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct UsesState {
    AnyElement render(Window& w, App& app) && {
      w.with_keyed_state<Counter>("value", app, Counter{});
      return div();
    }
  };
  set_root([&](Window&, App&) -> AnyElement {
    return div()
        .child(div().id("same").child(UsesState{}))
        .child(div().id("same").child(UsesState{}));
  });
  EXPECT_DEATH(draw(), "was used twice in one frame");
}

TEST_F(WindowTest, NestedUseOfOneStateStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  set_root([&](Window& w, App&) -> AnyElement {
    w.with_element_state<int>("x", [](std::optional<int>, Window& w2) {
      w2.with_element_state<int>("x", [](std::optional<int>, Window&) { return std::pair(0, 1); });
      return std::pair(0, 1);
    });
    return div();
  });
  EXPECT_DEATH(draw(), "is already in use");
}

// A section that is not drawn keeps its states in a stash; putting them back restores them.
TEST_F(WindowTest, StatesTakenOutByPrefixComeBackUnchanged) {
  enum class Mode { Draw, Stash, Skip, Restore } mode = Mode::Draw;
  std::optional<ElementStateStash> stash;
  int value_seen = -1;
  set_root([&](Window& w, App&) -> AnyElement {
    auto section = [&] {
      w.with_id(ElementId("page"), [&] {
        w.with_id(ElementId("a"), [&] {
          value_seen = w.with_element_state<int>("scroll", [](std::optional<int> v, Window&) {
            int next = v ? *v + 1 : 0;
            return std::pair(next, next);
          });
          w.with_element_state<Tracked>("t", [&](std::optional<Tracked> s, Window&) {
            return std::pair<int, Tracked>(0, s ? std::move(*s) : Tracked(&log, "a"));
          });
        });
      });
    };
    switch (mode) {
      case Mode::Draw:
        section();
        break;
      case Mode::Stash:
        // Used in this frame already (moved into the frame being built) and then taken out.
        section();
        stash = w.take_element_states(path({"page", "a"}));
        break;
      case Mode::Skip:
        break;
      case Mode::Restore:
        if (stash) w.put_back_element_states(std::move(*stash));
        stash.reset();
        section();
        break;
    }
    return div();
  });
  draw();
  window.refresh();
  draw();
  EXPECT_EQ(value_seen, 1);
  mode = Mode::Stash;
  window.refresh();
  draw();
  EXPECT_EQ(stash->size(), 2u);
  EXPECT_EQ(window.element_state_count(), 0u);
  mode = Mode::Skip;
  window.refresh();
  draw();  // nothing used: a stashed state is not dropped with the frame
  EXPECT_TRUE(log.empty());
  mode = Mode::Restore;
  window.refresh();
  draw();
  EXPECT_EQ(value_seen, 3);  // 2 in the stashing frame, then 3: the value came back
  EXPECT_TRUE(log.empty());
}

// Sections of one page with states under the same local keys, taken out in different frames and
// put back in another order: each gets its own states back, found again by the frame after.
TEST_F(WindowTest, StashedSectionsComeBackEachWithItsOwnStates) {
  const std::vector<std::string> names = {"a", "b", "c"};
  std::vector<bool> shown(names.size(), true);
  std::vector<std::optional<ElementStateStash>> stashes(names.size());
  std::vector<std::size_t> take, put;  // this frame, after drawing what is shown
  std::vector<std::pair<int, int>> seen(names.size(), {-1, -1});
  set_root([&](Window& w, App&) -> AnyElement {
    w.with_id(ElementId("page"), [&] {
      for (std::size_t k : put) {
        w.put_back_element_states(std::move(*stashes[k]));
        stashes[k].reset();
      }
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (!shown[i]) continue;
        w.with_id(ElementId(names[i]), [&] {
          const int base = 100 * static_cast<int>(i);
          auto count = [base](std::optional<int> v, Window&) {
            const int next = v ? *v + 1 : base;
            return std::pair(next, next);
          };
          seen[i].first = w.with_element_state<int>("scroll", count);
          w.with_id(ElementId("inner"), [&] {
            seen[i].second = w.with_element_state<int>("scroll", count);
          });
        });
      }
    });
    for (std::size_t k : take) stashes[k] = w.take_element_states(path({"page", names[k]}));
    return div();
  });
  auto step = [&](std::vector<std::size_t> taken, std::vector<std::size_t> back) {
    take = std::move(taken);
    put = std::move(back);
    for (std::size_t k : put) shown[k] = true;
    window.refresh();
    draw();
    for (std::size_t k : take) shown[k] = false;
    take.clear();
    put.clear();
  };
  step({}, {});
  step({1}, {});  // b drawn (101) and taken out
  EXPECT_EQ(stashes[1]->size(), 2u);
  step({0}, {});  // a drawn (2) and taken out; b not drawn
  step({}, {});   // only c
  step({}, {1, 0});
  EXPECT_EQ(seen[0], std::pair(3, 3));
  EXPECT_EQ(seen[1], std::pair(102, 102));
  EXPECT_EQ(seen[2], std::pair(204, 204));
  step({}, {});  // the states put back are the window's own again
  EXPECT_EQ(seen[0], std::pair(4, 4));
  EXPECT_EQ(seen[1], std::pair(103, 103));
  EXPECT_EQ(window.element_state_count(), 6u);
}

// A prefix takes its whole subtree and nothing beside it: not a sibling whose id it begins, not
// the prefix's parent. A state the frame did not use is dropped even when a used one was taken
// out in that frame (the frame's count of used states must not cover it).
TEST_F(WindowTest, TakingOutByPrefixTakesItsSubtreeOnly) {
  const std::vector<std::vector<std::string>> states = {
      {"page"},      {"page", "a"}, {"page", "a", "inner"},
      {"page", "ab"}, {"page", "b"}, {"page", "c"}};
  std::vector<bool> drawn(states.size(), true);
  std::optional<ElementStateStash> stash;
  bool take = false;
  set_root([&](Window& w, App&) -> AnyElement {
    for (std::size_t i = 0; i < states.size(); ++i) {
      if (!drawn[i]) continue;
      std::function<void(std::size_t)> in = [&](std::size_t depth) {
        if (depth == states[i].size()) {
          w.with_element_state<Tracked>("t", [&](std::optional<Tracked> s, Window&) {
            return std::pair<int, Tracked>(0, s ? std::move(*s) : Tracked(&log, states[i].back()));
          });
          return;
        }
        w.with_id(ElementId(states[i][depth]), [&] { in(depth + 1); });
      };
      in(0);
    }
    if (take) stash = w.take_element_states(path({"page", "a"}));
    return div();
  });
  draw();
  EXPECT_EQ(window.element_state_count(), 6u);
  // As many left unused as taken out after their use: "b" and "c", "a" and "inner".
  take = true;
  drawn[4] = drawn[5] = false;
  window.refresh();
  draw();
  t.run_until_parked();
  EXPECT_EQ(stash->size(), 2u);
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"drop b", "drop c"}));
  EXPECT_EQ(window.element_state_count(), 2u);  // "page" and "ab"
  stash.reset();
  t.run_until_parked();
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (std::vector<std::string>{"drop a", "drop b", "drop c", "drop inner"}));
}

// States join the prefix index only when it is asked for: one made in the frame that takes its
// subtree out goes with it, and states dropped before anything asked (every other one, from the
// middle of those waiting) leave none of them behind.
TEST_F(WindowTest, StatesMadeOrDroppedBeforeAPrefixIsAskedForAreFoundRight) {
  std::vector<bool> drawn(10, true);
  bool grow = false, take = false;
  std::optional<ElementStateStash> stash;
  set_root([&](Window& w, App&) -> AnyElement {
    w.with_id(ElementId("page"), [&] {
      for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (!drawn[i]) continue;
        w.with_id(ElementId("row", static_cast<std::int64_t>(i)), [&] {
          w.with_element_state<int>("n", [](std::optional<int>, Window&) { return std::pair(0, 0); });
          if (grow && i == 3) {
            w.with_id(ElementId("new"), [&] {
              w.with_element_state<int>("n",
                                        [](std::optional<int>, Window&) { return std::pair(0, 0); });
            });
          }
        });
      }
    });
    if (take) {
      GlobalElementId row;
      row.path = {ElementId("page"), ElementId("row", 3)};
      stash = w.take_element_states(row);
    }
    return div();
  });
  draw();
  for (std::size_t i = 0; i < drawn.size(); i += 2) drawn[i] = false;
  window.refresh();
  draw();
  grow = take = true;
  window.refresh();
  draw();
  ASSERT_TRUE(stash);
  EXPECT_EQ(stash->size(), 2u);
  take = false;
  drawn[3] = false;
  window.refresh();
  draw();
  EXPECT_EQ(window.element_state_count(), 4u);
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    GlobalElementId row;
    row.path = {ElementId("page"), ElementId("row", static_cast<std::int64_t>(i))};
    EXPECT_EQ(window.take_element_states(row).size(), drawn[i] ? 1u : 0u) << i;
  }
  EXPECT_EQ(window.element_state_count(), 0u);
}

TEST_F(WindowTest, DroppingAStashDropsItsStates) {
  set_root([&](Window& w, App&) -> AnyElement {
    w.with_id(ElementId("s"), [&] {
      w.with_element_state<Tracked>("t", [&](std::optional<Tracked> s, Window&) {
        return std::pair<int, Tracked>(0, s ? std::move(*s) : Tracked(&log, "s"));
      });
      w.on_element_state_drop<Tracked>("t", [&](App&) { log.push_back("hook"); });
    });
    return div();
  });
  draw();
  {
    auto stash = window.take_element_states(path({"s"}));
    EXPECT_EQ(stash.size(), 1u);
  }
  t.run_until_parked();
  EXPECT_EQ(log, (std::vector<std::string>{"drop s", "hook"}));
}

// A leaf view whose renders are counted, drawn cached inside the root.
struct Leaf {
  int* renders;
  int value = 0;
  std::optional<Entity<Counter>>* keyed = nullptr;
  AnyElement render(Window& w, Context<Leaf>& cx) {
    ++*renders;
    auto counter = w.with_keyed_state<Counter>("counter", cx.app(), Counter{});
    if (keyed) *keyed = counter;
    return div().size_full().bg(Fill(rgb(0x112233))).child(std::to_string(value));
  }
};

TEST_F(WindowTest, CachedViewsReuseTheirOutputUntilChanged) {
  int leaf_renders = 0;
  std::optional<Entity<Counter>> keyed;
  auto leaf = t.app().new_entity<Leaf>(Leaf{&leaf_renders, 0, &keyed});
  float width = 100;
  StyleRefinement box;
  auto root = set_root([&](Window&, App&) -> AnyElement {
    box.width = px(width);
    box.height = px(50);
    return div().child(AnyView(leaf).cached(box));
  });
  draw();
  ASSERT_EQ(leaf_renders, 1);

  enum class Change { None, NotifyLeaf, NotifyRoot, Resize, NotifyKeyedState, Refresh };
  struct Case {
    Change change;
    int renders_after;
  } cases[] = {
      {Change::None, 1},
      {Change::NotifyRoot, 1},  // the parent re-renders; the cached child is reused
      {Change::NotifyLeaf, 2},
      {Change::None, 2},
      {Change::Resize, 3},
      {Change::NotifyKeyedState, 4},
      {Change::Refresh, 5},
  };
  for (const auto& c : cases) {
    switch (c.change) {
      case Change::None:
        break;
      case Change::NotifyLeaf:
        t.update([&](App& app) { app.notify(leaf.id()); });
        break;
      case Change::NotifyRoot:
        t.update([&](App& app) { app.notify(root.id()); });
        break;
      case Change::Resize:
        width = 120;
        window.refresh();
        break;
      case Change::NotifyKeyedState:
        t.update([&](App& app) { app.notify(keyed->id()); });
        break;
      case Change::Refresh:
        window.refresh();
        break;
    }
    draw();
    EXPECT_EQ(leaf_renders, c.renders_after) << static_cast<int>(c.change);
  }
}

// A cached view reused in a frame whose states were taken out and put back before it: its reuse
// finds the states put back (what it used in the frame before left the window), and the view has
// them when it renders again.
TEST_F(WindowTest, ACachedViewReusedAfterItsStatesCameBackKeepsThem) {
  int leaf_renders = 0;
  std::optional<Entity<Counter>> keyed;
  auto leaf = t.app().new_entity<Leaf>(Leaf{&leaf_renders, 0, &keyed});
  bool take = false;
  StyleRefinement box;
  box.width = px(100);
  box.height = px(50);
  auto root = set_root([&](Window& w, App&) -> AnyElement {
    if (take) w.put_back_element_states(w.take_element_states(GlobalElementId{}));
    return div().child(AnyView(leaf).cached(box));
  });
  draw();
  const EntityId first = keyed->id();
  take = true;
  t.update([&](App& app) { app.notify(root.id()); });
  draw();
  take = false;
  t.update([&](App& app) { app.notify(leaf.id()); });
  draw();
  EXPECT_EQ(leaf_renders, 2);
  EXPECT_EQ(keyed->id(), first);
  EXPECT_EQ(window.element_state_count(), 1u);
}

// A cached view of fixed size that asks for the width band of 768/1024 when it renders.
struct BandAsker {
  int* renders;
  std::size_t* reached;
  AnyElement render(Window& w, Context<BandAsker>&) {
    ++*renders;
    static constexpr float kWidths[] = {768, 1024};
    *reached = w.query_width_band(kWidths);
    return div().size_full();
  }
};

TEST_F(WindowTest, AWidthBandKeepsACachedViewUntilTheWidthLeavesIt) {
  int renders = 0;
  std::size_t reached = 9;
  auto asker = t.app().new_entity<BandAsker>(BandAsker{&renders, &reached});
  StyleRefinement box;
  box.width = px(50);
  box.height = px(50);
  // Inside a clipping box the view's clip does not change with the window.
  set_root([&](Window&, App&) -> AnyElement {
    return div().w(px(100)).h(px(100)).overflow_hidden().child(AnyView(asker).cached(box));
  });
  window.set_viewport_size({1000, 300});
  draw();
  ASSERT_EQ(renders, 1);
  EXPECT_EQ(reached, 1u);
  EXPECT_EQ(window.width_band(), (std::pair<float, float>(768, 1024)));

  struct Case {
    float width;
    int renders_after;
    std::size_t reached_after;
  } cases[] = {
      {1010, 1, 1},  // inside [768, 1024): reused
      {1023.9f, 1, 1},
      {1030, 2, 2},   // out of the band: drawn again, the band is now [1024, +inf)
      {5000, 2, 2},   // no ceiling
      {1024, 2, 2},
      {767.5f, 3, 0},
      {-0.0f, 4, 0},  // -0 lies before the floor 0 in the total order
  };
  for (const auto& c : cases) {
    window.set_viewport_size({c.width, 300});
    draw();
    EXPECT_EQ(renders, c.renders_after) << c.width;
    EXPECT_EQ(reached, c.reached_after) << c.width;
  }
  EXPECT_EQ(window.width_band(), (std::pair<float, float>(0, 768)));
}

TEST_F(WindowTest, SwitchingAccessibilityOnRedrawsEveryView) {
  int renders = 0;
  std::size_t reached = 0;
  auto asker = t.app().new_entity<BandAsker>(BandAsker{&renders, &reached});
  StyleRefinement box;
  box.width = px(50);
  box.height = px(50);
  set_root([&](Window&, App&) -> AnyElement { return div().child(AnyView(asker).cached(box)); });
  draw();
  EXPECT_FALSE(window.accessibility_active());
  window.set_accessibility_active(true);
  draw();
  EXPECT_TRUE(window.accessibility_active());
  EXPECT_EQ(renders, 2);
  window.set_accessibility_active(true);
  draw();
  EXPECT_EQ(renders, 2);
}

TEST_F(WindowTest, ACachedViewIsRedrawnWhenAViewInsideItOrItsStateIsNotified) {
  int leaf_renders = 0, outer_renders = 0;
  auto leaf = t.app().new_entity<Leaf>(Leaf{&leaf_renders});
  auto outer = t.app().new_entity<Scripted>(Scripted{[&](Window&, App&) -> AnyElement {
    ++outer_renders;
    return div().size_full().child(AnyView(leaf));  // the leaf is drawn plain inside
  }});
  StyleRefinement box;
  box.width = px(100);
  box.height = px(40);
  set_root([&](Window&, App&) -> AnyElement { return div().child(AnyView(outer).cached(box)); });
  draw();
  draw();
  EXPECT_EQ(outer_renders, 1);
  EXPECT_FALSE(window.needs_draw());
  t.update([&](App& app) { app.notify(leaf.id()); });
  EXPECT_TRUE(window.needs_draw());
  draw();
  EXPECT_EQ(outer_renders, 2);
  EXPECT_EQ(leaf_renders, 2);

  // A keyed entity is observed by the view that uses it, here the root.
  std::optional<Entity<Counter>> counter;
  set_root([&](Window& w, App& app) -> AnyElement {
    counter = w.with_keyed_state<Counter>("c", app, Counter{});
    return div().child(AnyView(outer).cached(box));
  });
  draw();
  draw();
  int before = outer_renders;
  counter->update(t.app(), [](Counter& c, Context<Counter>& cx) {
    ++c.value;
    cx.notify();
  });
  EXPECT_TRUE(window.needs_draw());
  draw();
  EXPECT_EQ(outer_renders, before);  // the root depends on it, not the cached child
}

// A global the drawing reads, as a theme is.
struct Shade {
  Hsla color;
};
struct Unread {
  int value = 0;
};

TEST_F(WindowTest, ACachedViewThatReadsAGlobalRendersAgainWhenItChangesAndOnlyThen) {
  int reader_renders = 0, other_renders = 0;
  // Reads the global before it is first installed, so its first install redraws it too.
  auto reader = t.app().new_entity<Scripted>(Scripted{[&](Window&, App& app) -> AnyElement {
    ++reader_renders;
    app.depend_on_global<Shade>();
    const Shade* shade = app.try_global<Shade>();
    return div().size_full().bg(Fill(shade ? shade->color : Hsla{0, 0, 1, 1}));
  }});
  auto other = t.app().new_entity<Scripted>(Scripted{[&](Window&, App&) -> AnyElement {
    ++other_renders;
    return div().size_full().bg(Fill(Hsla{0.5f, 1, 0.5f, 1}));
  }});
  StyleRefinement box;
  box.width = px(100);
  box.height = px(40);
  auto root = set_root([&](Window&, App&) -> AnyElement {
    return div().child(AnyView(reader).cached(box)).child(AnyView(other).cached(box));
  });
  const auto reader_fill = [&]() -> std::optional<Hsla> {
    for (const auto& p : window.scene().primitives)
      if (const auto* quad = std::get_if<PaintQuad>(&p.kind);
          quad && quad->bounds.origin.y == 0 && quad->background)
        if (const auto* color = std::get_if<Hsla>(&*quad->background)) return *color;
    return std::nullopt;
  };
  draw();
  ASSERT_EQ(reader_renders, 1);

  struct Step {
    const char* what;
    std::function<void(App&)> change;
    int reader_renders;  // after the step
    std::optional<Hsla> fill;
  };
  const Hsla red{0, 1, 0.5f, 1}, blue{0.66f, 1, 0.5f, 1};
  const Step steps[] = {
      {"the root redrawn", [&](App& app) { app.notify(root.id()); }, 1, Hsla{0, 0, 1, 1}},
      {"first installed", [&](App& app) { app.set_global(Shade{red}); }, 2, red},
      {"the root redrawn again", [&](App& app) { app.notify(root.id()); }, 2, red},
      {"another global", [&](App& app) { app.set_global(Unread{1}); }, 2, red},
      {"updated", [&](App& app) { app.update_global<Shade>([&](Shade& s, App&) { s.color = blue; }); },
       3, blue},
      {"set again", [&](App& app) { app.set_global(Shade{red}); }, 4, red},
  };
  for (const Step& step : steps) {
    t.update(step.change);
    draw();
    EXPECT_EQ(reader_renders, step.reader_renders) << step.what;
    EXPECT_EQ(reader_fill(), step.fill) << step.what;
    EXPECT_EQ(other_renders, 1) << step.what << ": the view that does not read it is replayed";
  }
  // Outside drawing a read records nothing.
  t.update([](App& app) { app.depend_on_global<Shade>(); });
  EXPECT_FALSE(window.needs_draw());
}

TEST_F(WindowTest, AReusedViewKeepsItsSceneAndState) {
  int renders = 0;
  auto leaf = t.app().new_entity<Leaf>(Leaf{&renders, 7});
  StyleRefinement box;
  box.width = px(80);
  box.height = px(30);
  set_root(
      [&](Window&, App&) -> AnyElement { return div().p(px(5)).child(AnyView(leaf).cached(box)); });
  draw();
  auto scene = window.scene().primitives;
  auto states = window.element_state_count();
  for (int i = 0; i < 3; ++i) draw();
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(window.scene().primitives, scene);
  EXPECT_EQ(window.element_state_count(), states);
  EXPECT_TRUE(window.drawn_views().contains(leaf.id()));
}

TEST_F(WindowTest, AReusedViewSetsTheWindowCursorItSetWhenDrawn) {
  int renders = 0;
  bool dragging = true;
  auto handle = t.app().new_entity<Scripted>(Scripted{[&](Window&, App&) -> AnyElement {
    ++renders;
    return canvas([](const Bounds&, Window&, App&) { return 0; },
                  [&](const Bounds&, int, Window& w, App&) {
                    if (dragging) w.set_window_cursor(Cursor::ResizeLeftRight);
                  })
        .size_full();
  }});
  StyleRefinement box;
  box.width = px(10);
  box.height = px(40);
  auto root = set_root([&](Window&, App&) -> AnyElement {
    return div().child(AnyView(handle).cached(box));
  });
  draw();
  EXPECT_EQ(window.window_cursor(), Cursor::ResizeLeftRight);
  t.update([&](App& app) { app.notify(root.id()); });
  draw();
  EXPECT_EQ(renders, 1);  // reused, and its cursor with it
  EXPECT_EQ(window.window_cursor(), Cursor::ResizeLeftRight);

  dragging = false;
  t.update([&](App& app) { app.notify(handle.id()); });
  draw();
  EXPECT_EQ(window.window_cursor(), std::nullopt);
}

// Root → cached outer → cached inner, over frames where one or the other changes.
TEST_F(WindowTest, NestedCachedViewsAreReusedAndRedrawnIndependently) {
  int inner_renders = 0, outer_renders = 0;
  auto inner = t.app().new_entity<Leaf>(Leaf{&inner_renders, 1});
  StyleRefinement inner_box;
  inner_box.width = px(40);
  inner_box.height = px(20);
  auto outer = t.app().new_entity<Scripted>(Scripted{[&](Window& w, App& app) -> AnyElement {
    ++outer_renders;
    w.with_keyed_state<Counter>("outer-state", app, Counter{});
    return div()
        .size_full()
        .p(px(3))
        .bg(Fill(rgb(0x445566)))
        .child(AnyView(inner).cached(inner_box));
  }});
  StyleRefinement outer_box;
  outer_box.width = px(100);
  outer_box.height = px(60);
  set_root([&](Window&, App&) -> AnyElement {
    return div().p(px(10)).child(AnyView(outer).cached(outer_box));
  });
  draw();
  auto scene = window.scene().primitives;
  auto states = window.element_state_count();
  struct Step {
    std::optional<EntityId> notify;
    int outer_renders, inner_renders;
  } steps[] = {
      {std::nullopt, 1, 1}, {std::nullopt, 1, 1}, {inner.id(), 2, 2}, {std::nullopt, 2, 2},
      {outer.id(), 3, 2},   {std::nullopt, 3, 2}, {inner.id(), 4, 3}, {std::nullopt, 4, 3},
  };
  for (const auto& step : steps) {
    if (step.notify) t.update([&](App& app) { app.notify(*step.notify); });
    draw();
    EXPECT_EQ(outer_renders, step.outer_renders);
    EXPECT_EQ(inner_renders, step.inner_renders);
    EXPECT_EQ(window.scene().primitives, scene);
    EXPECT_EQ(window.element_state_count(), states);
    EXPECT_TRUE(window.drawn_views().contains(inner.id()));
  }
}

// A cached swatch with a labelled button at the left or the right of its box; it keeps an extra
// state while `extra` is on.
struct Swatch {
  int* renders;
  std::vector<std::string>* clicks;
  FocusHandle focus;
  std::string label = "Old";
  bool right = false, extra = false;
  AnyElement render(Window& w, Context<Swatch>& cx) {
    ++*renders;
    if (extra) (void)w.with_keyed_state<Counter>("extra", cx.app(), Counter{});
    return div()
        .id("swatch")
        .size_full()
        .flex()
        .flex_row()
        .child(div().flex_none().w(px(right ? 60 : 0)))
        .child(div()
                   .id("swatch-button")
                   .flex_none()
                   .w(px(40))
                   .h(px(20))
                   .bg(Fill(rgb(right ? 0x884422 : 0x224488)))
                   .role(accessibility::Role::Button)
                   .accessible_name(label)
                   .track_focus(focus)
                   .on_click([clicks = clicks, label = label](const ClickEvent&, Window&, App&) {
                     clicks->push_back(label);
                   }));
  }
};

// A plain view of a given height.
struct Note {
  float height = 10;
  AnyElement render(Window&, Context<Note>&) {
    return div().id("note").h(px(height)).bg(Fill(rgb(0x999999)));
  }
};

// A panel (cached in the root) with a button, the cached swatch, the plain note and a button.
class SplicedViews : public ::testing::Test {
 protected:
  SplicedViews()
      : swatch(t.app().new_entity<Swatch>(
            Swatch{&swatch_renders, &clicks, FocusHandle().tab_stop(true)})),
        note(t.app().new_entity<Note>(Note{})) {
    before.tab_stop(true);
    after.tab_stop(true);
    render_alone(t.app(), swatch.id());
    panel = t.app().new_entity<Scripted>(Scripted{[this](Window& w, App& app) -> AnyElement {
      ++panel_renders;
      (void)w.with_keyed_state<Counter>("panel-state", app, Counter{});
      StyleRefinement box;
      box.width = px(100);
      box.height = px(20);
      auto button = [this](const char* id, const char* name, const FocusHandle& focus) {
        return div()
            .id(id)
            .h(px(20))
            .role(accessibility::Role::Button)
            .accessible_name(name)
            .track_focus(focus)
            .on_click([this, name](const ClickEvent&, Window&, App&) { clicks.push_back(name); });
      };
      return div()
          .id("panel")
          .size_full()
          .flex()
          .flex_col()
          .child(button("before", "Before", before))
          .child(AnyView(swatch).cached(box))
          .child(AnyView(note))
          .child(button("after", "After", after));
    }});
    tw.emplace(t, Size{200, 200}, [this](Window&, App&) -> AnyElement {
      StyleRefinement box;
      box.width = px(200);
      box.height = px(200);
      return div().child(AnyView(*panel).cached(box));
    });
    tw->draw();
  }
  void change_swatch(std::string label, bool right, bool extra) {
    t.update([&](App& app) {
      swatch.update(app, [&](Swatch& s, Context<Swatch>& cx) {
        s.label = std::move(label);
        s.right = right;
        s.extra = extra;
        cx.notify();
      });
    });
    tw->draw();
  }
  // Pointer events straight to the window, with no frame between them.
  void click(Point at) {
    for (PlatformInput input : {PlatformInput(MouseMoveEvent{at, {}, {}}),
                                PlatformInput(MouseDownEvent{MouseButton::Left, at, {}, 1}),
                                PlatformInput(MouseUpEvent{MouseButton::Left, at, {}, 1})}) {
      tw->window().dispatch_event(input, t.app());
    }
  }
  std::vector<std::string> button_names() {
    std::vector<std::string> names;
    for (const auto& node : tw->window().accessibility_tree().nodes) {
      if (node.role == accessibility::Role::Button) names.push_back(node.name);
    }
    return names;
  }

  TestApp t;
  int swatch_renders = 0, panel_renders = 0;
  std::vector<std::string> clicks;
  FocusHandle before, after;
  Entity<Swatch> swatch;
  Entity<Note> note;
  std::optional<Entity<Scripted>> panel;
  std::optional<testing::TestWindow> tw;
};

TEST_F(SplicedViews, ADirtyCachedViewRendersAloneInsideItsReusedParent) {
  ASSERT_EQ(swatch_renders, 1);
  const auto states = tw->window().element_state_count();
  change_swatch("New", true, true);
  EXPECT_EQ(swatch_renders, 2);
  EXPECT_EQ(panel_renders, 1);
  EXPECT_EQ(tw->window().element_state_count(), states + 1);

  // What the frame shows is what a frame drawn from scratch shows.
  const auto scene = tw->window().scene().primitives;
  const auto tree = tw->window().accessibility_tree();
  EXPECT_EQ(button_names(), (std::vector<std::string>{"Before", "New", "After"}));
  EXPECT_EQ(tw->find("swatch-button"), (Bounds{{60, 20}, {40, 20}}));
  EXPECT_EQ(tw->find("after"), (Bounds{{0, 50}, {200, 20}}));

  // Tab order runs through the new content in document order.
  std::vector<std::optional<FocusId>> order;
  for (int i = 0; i < 3; ++i) {
    tw->window().focus_next();
    order.push_back(tw->window().focused());
  }
  EXPECT_EQ(order, (std::vector<std::optional<FocusId>>{before.id(), swatch.read(t.app()).focus.id(),
                                                       after.id()}));

  // Clicks reach the new button where it is now, and the parent's replayed buttons.
  click({80, 30});
  click({20, 30});  // where the button was
  click({20, 60});
  EXPECT_EQ(clicks, (std::vector<std::string>{"New", "After"}));

  tw->window().blur();
  tw->refresh();
  tw->draw();
  EXPECT_EQ(tw->window().scene().primitives, scene);
  EXPECT_EQ(tw->window().accessibility_tree(), tree);

  // The state the swatch no longer uses goes with the frame that renders it without it; the
  // parent's stays.
  change_swatch("Old", false, false);
  EXPECT_EQ(tw->window().element_state_count(), states);
  EXPECT_EQ(button_names(), (std::vector<std::string>{"Before", "Old", "After"}));
}

TEST_F(SplicedViews, APlainViewThatChangesItsSizeLaysItsParentOutAgain) {
  t.update([&](App& app) {
    note.update(app, [](Note& n, Context<Note>& cx) {
      n.height = 30;
      cx.notify();
    });
  });
  tw->draw();
  EXPECT_EQ(panel_renders, 2);
  EXPECT_EQ(swatch_renders, 1);  // its box kept its size
  EXPECT_EQ(tw->find("note"), (Bounds{{0, 40}, {200, 30}}));
  EXPECT_EQ(tw->find("after"), (Bounds{{0, 70}, {200, 20}}));
}

// A cached box that reads the focus of its handle (or not) and has a pressed look.
struct Tile {
  int* renders;
  const char* id;
  FocusHandle focus;
  bool reads_focus = false;
  AnyElement render(Window& w, Context<Tile>&) {
    ++*renders;
    StyleRefinement pressed;
    pressed.background = Fill(rgb(0x000000));
    const bool focused = reads_focus && focus.is_focused(w);
    return div()
        .id(id)
        .size_full()
        .bg(Fill(rgb(focused ? 0xffffff : 0x808080)))
        .active(std::move(pressed))
        .on_click([](const ClickEvent&, Window&, App&) {});
  }
};

// Moving the focus renders the views that read it, and a press the view of the pressed element;
// the others are reused.
TEST(FocusAndPress, OnlyTheViewsThatDependOnThemRenderAgain) {
  TestApp t;
  int reader_renders = 0, other_renders = 0;
  auto reader = t.app().new_entity<Tile>(Tile{&reader_renders, "reader", FocusHandle(), true});
  auto other = t.app().new_entity<Tile>(Tile{&other_renders, "other", FocusHandle(), false});
  testing::TestWindow tw(t, {200, 100}, [&](Window&, App&) -> AnyElement {
    StyleRefinement box;
    box.width = px(100);
    box.height = px(100);
    return div().flex().flex_row().child(AnyView(reader).cached(box)).child(
        AnyView(other).cached(box));
  });
  tw.draw();
  tw.window().focus(reader.read(t.app()).focus);
  tw.draw();
  EXPECT_EQ(reader_renders, 2);
  EXPECT_EQ(other_renders, 1);
  tw.window().blur();
  tw.draw();
  EXPECT_EQ(reader_renders, 3);

  tw.press({150, 50});
  EXPECT_EQ(other_renders, 2);  // its pressed look
  EXPECT_EQ(reader_renders, 3);
  tw.release({150, 50});
  EXPECT_EQ(other_renders, 3);
  EXPECT_EQ(reader_renders, 3);
}

// Three deferred layers out of order: painted and hit-tested by priority.
TEST_F(WindowTest, DeferredLayersPaintAndHitTestInPriorityOrder) {
  std::vector<std::string> painted;
  auto layer = [&](std::string name, Hsla color) {
    return div()
        .absolute()
        .top(px(0))
        .left(px(0))
        .size(px(50))
        .bg(Fill(color))
        .block_mouse()
        .child(canvas(
            [](const Bounds&, Window&, App&) { return 0; },
            [&painted, name](const Bounds&, int&, Window&, App&) { painted.push_back(name); }));
  };
  set_root([&](Window&, App&) -> AnyElement {
    return div()
        .size_full()
        .child(deferred(layer("tooltip", rgb(0x3)), 3))
        .child(deferred(layer("menu", rgb(0x2)), 2))
        .child(layer("base", rgb(0x1)))
        .child(deferred(layer("toaster", rgb(0xa)), 10))
        .child(deferred(layer("menu2", rgb(0x22)), 2));
  });
  draw();
  EXPECT_EQ(painted, (std::vector<std::string>{"base", "menu", "menu2", "tooltip", "toaster"}));
  // The topmost (toaster) blocks the pointer: nothing beneath is hit.
  auto hits = window.hit_test({10, 10});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0], window.hitboxes().back().id);
}

// The card's box with its "Open" button, which records where it is clicked.
Div card_with_button(std::vector<Point>* clicks) {
  return div()
      .id("card")
      .size_full()
      .p(px(10))
      .bg(Fill(rgb(0x223344)))
      .child(div()
                 .id("button")
                 .w(px(40))
                 .h(px(20))
                 .bg(Fill(rgb(0x445566)))
                 .role(accessibility::Role::Button)
                 .accessible_name("Open")
                 .on_click([clicks](const ClickEvent& e, Window&, App&) {
                   clicks->push_back(e.position);
                 }));
}

// A card with a button, drawn as a cached view; counts its renders and hears clicks.
struct Card {
  int* renders;
  std::vector<Point>* clicks;
  AnyElement render(Window& w, Context<Card>& cx) {
    ++*renders;
    (void)w.with_keyed_state<Counter>("kept", cx.app(), Counter{});
    return card_with_button(clicks);
  }
};

// A cached card below a spacer of `top` px, in a viewport 100 px tall that cuts what overflows.
struct Scroller {
  AnyView card;
  float top = 0, height = 40;
  AnyElement render(Window&, Context<Scroller>&) {
    StyleRefinement box;
    box.width = px(100);
    box.height = px(height);
    return div()
        .w(px(200))
        .h(px(100))
        .overflow_hidden()
        .flex_col()
        .child(div().flex_none().h(px(top)))
        .child(AnyView(card).cached(box));
  }
};

// Moves the scroller's card to `top` and draws the window.
void move_scroller(TestApp& t, Entity<Scroller>& scroller, testing::TestWindow& tw, float top) {
  t.update([&](App& app) {
    scroller.update(app, [&](Scroller& s, Context<Scroller>& cx) {
      s.top = top;
      cx.notify();
    });
  });
  tw.draw();
}

// A cached view that only moved (its parent scrolled) is replayed where it now is: it does not
// render, and its hitboxes, listeners, accessibility nodes, bounds and clips follow it.
TEST(CachedViewMoves, AMovedViewIsReplayedAtItsNewPlace) {
  TestApp t;
  int renders = 0;
  std::vector<Point> clicks;
  auto card = t.app().new_entity<Card>(Card{&renders, &clicks});
  auto scroller = t.app().new_entity<Scroller>(Scroller{AnyView(card)});
  testing::TestWindow tw(t, {200, 150},
                         [&](Window&, App&) -> AnyElement { return AnyView(scroller); });
  tw.draw();
  ASSERT_EQ(renders, 1);
  auto change = [&](float top, float height) {
    t.update([&](App& app) {
      scroller.update(app, [&](Scroller& s, Context<Scroller>& cx) {
        s.top = top;
        s.height = height;
        cx.notify();
      });
    });
    tw.draw();
  };
  // Pointer events straight to the window, with no frame between them.
  auto click = [&](Point at) {
    for (PlatformInput input : {PlatformInput(MouseMoveEvent{at, {}, {}}),
                                PlatformInput(MouseDownEvent{MouseButton::Left, at, {}, 1}),
                                PlatformInput(MouseUpEvent{MouseButton::Left, at, {}, 1})}) {
      tw.window().dispatch_event(input, t.app());
    }
  };
  auto button_node = [&]() -> std::optional<Bounds> {
    for (const auto& node : tw.window().accessibility_tree().nodes) {
      if (node.role == accessibility::Role::Button) return node.bounds;
    }
    return std::nullopt;
  };
  const auto states = tw.window().element_state_count();

  float drawn_at = 0;  // where the card last rendered
  for (float at : {30.0f, 10.0f}) {
    const int before = renders;
    change(at, 40);
    EXPECT_EQ(renders, before) << at;
    EXPECT_EQ(tw.find("card"), (Bounds{{0, at}, {100, 40}})) << at;
    EXPECT_EQ(button_node(), (Bounds{{10, at + 10}, {40, 20}})) << at;
    EXPECT_EQ(tw.window().element_state_count(), states) << at;
    // The click lands on the button where it is now; the listener hears it in the place it was
    // drawn for, its own coordinates.
    clicks.clear();
    click({30, at + 20});
    ASSERT_EQ(clicks.size(), 1u) << at;
    EXPECT_EQ(clicks[0], (Point{30, drawn_at + 20})) << at;
    tw.draw();  // the press redraws every view
    drawn_at = at;
  }

  // At 80 the viewport cuts the card: the replayed scene is the one a fresh render draws there,
  // clips included, and the part of the button cut away takes no click.
  const int before = renders;
  change(80, 40);
  EXPECT_EQ(renders, before);
  const auto replayed = tw.window().scene().primitives;
  clicks.clear();
  click({30, 105});
  EXPECT_TRUE(clicks.empty());
  click({30, 95});
  EXPECT_EQ(clicks.size(), 1u);
  t.update([&](App& app) { app.notify(card.id()); });
  tw.draw();
  EXPECT_EQ(renders, before + 1);
  EXPECT_EQ(tw.window().scene().primitives, replayed);

  // A view whose size changed renders again.
  change(80, 50);
  EXPECT_EQ(renders, before + 2);
}

// A card that tells its hovers, drawing again on each (`renders`) or not.
struct HoverCard {
  std::vector<bool>* told;
  bool renders = true;
  AnyElement render(Window&, Context<HoverCard>&) {
    auto tell = [told = told](bool on, Window&, App&) { told->push_back(on); };
    Div card = div().id("hover-card").size_full();
    return renders ? std::move(card).on_hover(tell) : std::move(card).on_hover_without_render(tell);
  }
};

// A `HoverCard` in a `Scroller` from `top` down, in a test window with the pointer resting at
// (50, 20).
struct HoverScroll {
  explicit HoverScroll(bool renders, float top = 0)
      : card(t.app().new_entity<HoverCard>(HoverCard{&told, renders})),
        scroller(t.app().new_entity<Scroller>(Scroller{AnyView(card), top})),
        tw(t, {200, 150}, [this](Window&, App&) -> AnyElement { return AnyView(scroller); }) {
    tw.draw();
    tw.move_to({50, 20});
    tw.draw();
  }
  void move_card(float top) { move_scroller(t, scroller, tw, top); }
  void rest(int ms) {
    tw.advance_clock(std::chrono::milliseconds(ms));
    tw.draw();
  }

  TestApp t;
  std::vector<bool> told;
  Entity<HoverCard> card;
  Entity<Scroller> scroller;
  testing::TestWindow tw;
};

// A replayed view moved out from under a resting pointer, or in under it, tells its hover as a
// pointer move would once it has rested 100 ms: the collapse button beside a narrowing sidebar
// stayed lit until hovered. While it keeps moving (a scroll) the hover waits.
TEST(CachedViewMoves, AViewMovedUnderARestingPointerTellsItsHoverOnceItRests) {
  for (const bool renders : {true, false}) {
    SCOPED_TRACE(renders ? "drawn again" : "not drawn again");
    HoverScroll f(renders);
    ASSERT_EQ(f.told, (std::vector<bool>{true}));
    f.move_card(60);  // the card now starts below the pointer
    f.rest(60);
    f.move_card(62);  // still moving: the rest starts again
    f.rest(60);
    EXPECT_EQ(f.told, (std::vector<bool>{true}));
    f.rest(40);
    EXPECT_EQ(f.told, (std::vector<bool>{true, false}));
    f.move_card(0);
    f.rest(100);
    EXPECT_EQ(f.told, (std::vector<bool>{true, false, true}));
    // A pointer move does not wait.
    f.move_card(60);
    f.tw.move_to({50, 21});
    f.tw.draw();
    EXPECT_EQ(f.told, (std::vector<bool>{true, false, true, false}));
    f.rest(100);
    EXPECT_EQ(f.told, (std::vector<bool>{true, false, true, false}));
  }
}

// Drawn anew before the content it moved with has rested (the whole window drawn again, or the
// view itself), a view under the resting pointer takes the hover it had, and tells the new one
// once the content rests, however often it is drawn anew meanwhile: told at once, a section a
// scroll drew anew under the pointer drew again in each of the next frames.
TEST(CachedViewMoves, AViewDrawnAnewBeforeTheContentRestsKeepsItsHoverUntilThen) {
  for (const bool whole_window : {true, false}) {
    SCOPED_TRACE(whole_window ? "the window drawn again" : "the view drawn again");
    HoverScroll f(true, 60);
    ASSERT_TRUE(f.told.empty());
    const auto draw_anew = [&] {
      f.t.update([&](App& app) {
        if (whole_window) {
          f.tw.window().refresh();
        } else {
          app.notify(f.card.id());
        }
      });
      f.tw.draw();
    };
    f.move_card(0);  // carried in under the pointer: not told yet
    draw_anew();
    f.tw.draw();
    EXPECT_TRUE(f.told.empty());
    // Drawn anew again and again, it does not put the rest off.
    for (int ms : {40, 40}) {
      f.tw.advance_clock(std::chrono::milliseconds(ms));
      draw_anew();
    }
    EXPECT_TRUE(f.told.empty());
    f.rest(20);
    EXPECT_EQ(f.told, (std::vector<bool>{true}));
    // Hovered, it keeps its hover when drawn anew while the content moves on under the pointer.
    f.move_card(2);
    f.t.update([&](App& app) { app.notify(f.card.id()); });
    f.tw.draw();
    f.rest(100);
    EXPECT_EQ(f.told, (std::vector<bool>{true}));
  }
}

// A view whose click listener holds `token`; and one that only counts its renders.
struct Holder {
  std::shared_ptr<int> token;
  int* clicks;
  int* renders;
  AnyElement render(Window&, Context<Holder>&) {
    ++*renders;
    return div().id("held").size_full().on_click(
        [token = token, clicks = clicks](const ClickEvent&, Window&, App&) { ++*clicks; });
  }
};
struct Ticker {
  int* renders;
  AnyElement render(Window&, Context<Ticker>&) {
    ++*renders;
    return div().w(px(20)).h(px(20));
  }
};

// A reused view's listeners are the ones of the frame that drew it: they still answer after many
// frames that drew only its neighbour, and what they hold is let go once the view draws anew.
TEST(CachedViewMoves, AReusedViewsListenersLiveUntilItDrawsAgain) {
  TestApp t;
  int clicks = 0, held_renders = 0, ticks = 0;
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> first = token;
  auto held = t.app().new_entity<Holder>(Holder{std::move(token), &clicks, &held_renders});
  auto ticker = t.app().new_entity<Ticker>(Ticker{&ticks});
  StyleRefinement box;
  box.width = px(100);
  box.height = px(40);
  testing::TestWindow tw(t, {200, 150}, [&](Window&, App&) -> AnyElement {
    return div().flex_col().child(AnyView(held).cached(box)).child(AnyView(ticker).cached(box));
  });
  tw.draw();
  for (int i = 0; i < 5; ++i) {
    t.update([&](App& app) { app.notify(ticker.id()); });
    tw.draw();
  }
  EXPECT_EQ(held_renders, 1);
  EXPECT_EQ(ticks, 6);
  tw.click({50, 20});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(first.expired());

  t.update([&](App& app) {
    held.update(app, [](Holder& h, Context<Holder>& cx) {
      h.token = std::make_shared<int>(2);
      cx.notify();
    });
  });
  tw.draw();
  EXPECT_TRUE(first.expired());
  tw.click({50, 20});
  EXPECT_EQ(clicks, 2);
}

float linear_ease(float p) { return p; }

// A cached card with a button drawn in an animated layer at half its size about its centre; the
// layer's tint (its effect) runs from 0 to 1 over 100 ms from when the button was hovered.
// `placed` makes the layer one that follows where it is drawn.
struct TintedCard {
  int* renders;
  std::vector<Point>* clicks;
  bool placed = false;
  bool hovered = false;
  Instant hovered_at{};
  AnyElement render(Window&, Context<TintedCard>& cx) {
    ++*renders;
    LayerHooks hooks;
    hooks.animation = [placed = placed, hovered = hovered, at = hovered_at](const Bounds&, Window&,
                                                                            App&) {
      LayerAnimation a;
      a.targets[1] = {0.5f, 0};
      a.targets[4] = {hovered ? 1.0f : 0.0f, 0};
      if (hovered) {
        MotionTrack& t = a.tracks[4];
        t.easing = TrackEasing::Function;
        t.function = linear_ease;
        t.duration = 0.1f;
        t.start = at;
        t.from = {0, 0};
        t.to = {1, 0};
      }
      a.effect = LayerEffect{{ColorPair{rgb(0x445566), rgb(0xff0000)}}};
      a.placed = placed;
      return a;
    };
    auto weak = cx.weak_entity();
    AnyElement button = div()
                            .id("tinted")
                            .w(px(40))
                            .h(px(20))
                            .bg(Fill(rgb(0x445566)))
                            .on_click([clicks = clicks](const ClickEvent& e, Window&, App&) {
                              clicks->push_back(e.position);
                            })
                            .on_hover([weak](bool now, Window&, App& app) {
                              (void)weak.update(app, [&](TintedCard& c, Context<TintedCard>& cx) {
                                c.hovered = now;
                                c.hovered_at = animation_now(app);
                                cx.notify();
                              });
                            });
    return div()
        .id("card")
        .size_full()
        .p(px(10))
        .bg(Fill(rgb(0x223344)))
        .child(AnyElement(LayerElement("tint", std::move(button), std::move(hooks))));
  }
};

// The tint's colour as presented: the button's quad, remapped by the layer's effect.
std::optional<Hsla> tint_of(const Scene& scene) {
  for (const auto& p : scene.primitives) {
    const auto* quad = std::get_if<PaintQuad>(&p.kind);
    if (quad && quad->bounds.size == Size{40, 20} && quad->background) {
      if (const auto* color = std::get_if<Hsla>(&*quad->background)) return *color;
    }
  }
  return std::nullopt;
}

// What a layer sets at its path is what it enters there and what the window tells of it: content
// inside reads the layer's translation in prepaint, whether looked up at the window's current
// path or at a copy of it.
TEST(LayerTable, ALayerFindsItsAnimationAtItsOwnPath) {
  TestApp t;
  std::optional<Transform> inside;
  std::optional<LayerValues> told;
  testing::TestWindow w(t, {100, 100}, [&](Window&, App&) {
    LayerHooks hooks;
    hooks.animation = [](const Bounds&, Window&, App&) {
      LayerAnimation a;
      a.targets[0] = Vec2{10, 4};
      return a;
    };
    hooks.prepaint = [&](const Bounds&, Window& window, App& app) {
      inside = window.layer_transform_in_force();
      const GlobalElementId copy = window.current_global_id();
      told = window.layer_values(copy, app);
    };
    return AnyElement(div().id("outer").child(AnyElement(
        LayerElement("moved", AnyElement(div().w(px(20)).h(px(20))), std::move(hooks)))));
  });
  ASSERT_TRUE(inside && told);
  EXPECT_FLOAT_EQ(inside->tx, 10);
  EXPECT_FLOAT_EQ(inside->ty, 4);
  EXPECT_FLOAT_EQ(told->x, 10);
  EXPECT_FLOAT_EQ(told->y, 4);
}

// A cached card view (made with the render counter, the click list and `extra`) in a `Scroller`
// in a test window, drawn once.
template <class View>
struct ScrolledCard {
  template <class... Extra>
  explicit ScrolledCard(Extra... extra)
      : card(t.app().new_entity<View>(View{&renders, &clicks, extra...})),
        scroller(t.app().new_entity<Scroller>(Scroller{AnyView(card)})),
        tw(t, {200, 150}, [this](Window&, App&) -> AnyElement { return AnyView(scroller); }) {
    tw.draw();
  }
  void scroll_to(float top) { move_scroller(t, scroller, tw, top); }
  // Pointer events straight to the window, with no frame between them.
  void send(PlatformInput input) { tw.window().dispatch_event(input, t.app()); }
  void click(Point at) {
    send(MouseMoveEvent{at, {}, {}});
    send(MouseDownEvent{MouseButton::Left, at, {}, 1});
    send(MouseUpEvent{MouseButton::Left, at, {}, 1});
  }
  // What a render from scratch at this place and time presents.
  std::vector<Primitive> fresh_scene() {
    t.update([&](App& app) { app.notify(card.id()); });
    tw.draw();
    return tw.window().scene().primitives;
  }

  TestApp t;
  int renders = 0;
  std::vector<Point> clicks;
  Entity<View> card;
  Entity<Scroller> scroller;
  testing::TestWindow tw;
};

// A moved view with an animated layer is replayed where it now is: the layer scales about the
// button's new centre, clicks and hover find the button there, and a running tint keeps running;
// each frame equals one rendered afresh at that place and time.
TEST(CachedViewMoves, AMovedViewWithAnAnimatedLayerIsReplayedAndKeepsAnimating) {
  ScrolledCard<TintedCard> f;
  f.scroll_to(30);
  EXPECT_EQ(f.renders, 1);
  const auto replayed = f.tw.window().scene().primitives;
  // The button spans (10, 40)–(50, 60); drawn at half size about its centre (30, 50).
  f.click({22, 47});
  f.click({12, 42});
  ASSERT_EQ(f.clicks.size(), 1u);
  EXPECT_EQ(f.fresh_scene(), replayed);

  // Hovered after the scroll, at its new place: the tint starts.
  const int before_hover = f.renders;
  f.send(MouseMoveEvent{{30, 50}, {}, {}});
  f.tw.draw();
  f.tw.draw();
  EXPECT_TRUE(f.card.read(f.t.app()).hovered);
  EXPECT_GT(f.renders, before_hover);
  f.tw.advance_clock(std::chrono::milliseconds(30));
  const auto early = tint_of(f.tw.window().scene());

  // Moved while the tint runs, the pointer still over the button: replayed, and the tint goes on
  // from where it was.
  const int before = f.renders;
  f.scroll_to(34);
  EXPECT_EQ(f.renders, before);
  EXPECT_TRUE(f.card.read(f.t.app()).hovered);
  EXPECT_TRUE(f.tw.window().needs_draw());
  f.tw.advance_clock(std::chrono::milliseconds(30));
  const auto later = tint_of(f.tw.window().scene());
  ASSERT_TRUE(early && later);
  EXPECT_NE(*early, *later);
  EXPECT_NE(*later, rgb(0x445566));
  EXPECT_NE(*later, rgb(0xff0000));
  const auto moved = f.tw.window().scene().primitives;
  EXPECT_EQ(f.fresh_scene(), moved);
  f.tw.advance_clock(std::chrono::milliseconds(100));
  EXPECT_EQ(tint_of(f.tw.window().scene()), rgb(0xff0000));
}

// A layer that follows where it is drawn (a layout animation) makes its view render when moved.
TEST(CachedViewMoves, AViewWithAPlacedLayerRendersWhenMoved) {
  ScrolledCard<TintedCard> f(true);
  f.scroll_to(30);
  EXPECT_EQ(f.renders, 2);
}

// A cached card holding a deferred popup with a button below its own.
struct PopupCard {
  int* renders;
  std::vector<Point>* clicks;
  AnyElement render(Window&, Context<PopupCard>&) {
    ++*renders;
    return div()
        .id("card")
        .size_full()
        .bg(Fill(rgb(0x223344)))
        .child(deferred(div()
                            .id("card-popup")
                            .absolute()
                            .top(px(30))
                            .left(px(10))
                            .w(px(50))
                            .h(px(20))
                            .bg(Fill(rgb(0x556677)))
                            .role(accessibility::Role::Button)
                            .accessible_name("Popup")
                            .on_click([clicks = clicks](const ClickEvent& e, Window&, App&) {
                              clicks->push_back(e.position);
                            }),
                        5));
  }
};

// A moved view's deferred layer is replayed at the moved place, over the rest.
TEST(CachedViewMoves, AMovedViewsDeferredLayerIsReplayedWhereTheViewNowIs) {
  ScrolledCard<PopupCard> f;
  float drawn_at = 0;  // where the card last rendered
  for (float top : {20.0f, 50.0f}) {
    f.scroll_to(top);
    EXPECT_EQ(f.renders, 1) << top;
    EXPECT_EQ(f.tw.find("card-popup"), (Bounds{{10, top + 30}, {50, 20}})) << top;
    std::optional<Bounds> node;
    for (const auto& n : f.tw.window().accessibility_tree().nodes) {
      if (n.name == "Popup") node = n.bounds;
    }
    EXPECT_EQ(node, (Bounds{{10, top + 30}, {50, 20}})) << top;
    const auto scene = f.tw.window().scene().primitives;
    const auto tree = f.tw.window().accessibility_tree();
    f.click({20, top + 40});
    ASSERT_EQ(f.clicks.size(), 1u) << top;
    EXPECT_EQ(f.clicks[0], (Point{20, drawn_at + 40})) << top;  // where it was drawn
    f.clicks.clear();
    EXPECT_EQ(f.fresh_scene(), scene) << top;
    EXPECT_EQ(f.tw.window().accessibility_tree(), tree) << top;
    f.renders = 1;
    drawn_at = top;
  }
}

// A picture drawn alone in a cached box of its own: a labelled button that hears clicks.
struct Pic {
  std::vector<std::string>* clicks;
  int index = 0;
  std::string label;
  AnyElement render(Window&, Context<Pic>&) {
    return div()
        .id(ElementId("pic", index))
        .size_full()
        .bg(Fill(rgb(0x102030 + static_cast<std::uint32_t>(index))))
        .role(accessibility::Role::Button)
        .accessible_name(label)
        .on_click([clicks = clicks, label = label](const ClickEvent&, Window&, App&) {
          clicks->push_back(label);
        });
  }
};

// A shelf of two pictures in 30 px boxes, 40 px apart, under a 10 px title; a row 60 px wide
// that scrolls sideways cuts the second.
struct Shelf {
  std::vector<Entity<Pic>> pics;
  AnyElement render(Window&, Context<Shelf>&) {
    StyleRefinement box;
    box.width = px(30);
    box.height = px(30);
    auto row = div()
                   .id("row")
                   .flex()
                   .flex_row()
                   .gap(px(10))
                   .w(px(60))
                   .overflow_hidden()
                   .overflow_x_scroll();
    for (const auto& pic : pics) row.child(div().flex_none().child(AnyView(pic).cached(box)));
    return div()
        .id("shelf")
        .size_full()
        .flex_col()
        .bg(Fill(rgb(0x334455)))
        .child(div().id("title").h(px(10)).bg(Fill(rgb(0x556677))))
        .child(std::move(row));
  }
};

// The shelf, 100 × 50, in a `Scroller`; each picture renders alone.
class MovedShelf : public ::testing::Test {
 protected:
  MovedShelf() {
    for (int i = 0; i < 2; ++i) {
      pics.push_back(t.app().new_entity<Pic>(Pic{&clicks, i, "Cover " + std::to_string(i)}));
      render_alone(t.app(), pics.back().id());
    }
    shelf.emplace(t.app().new_entity<Shelf>(Shelf{pics}));
    scroller.emplace(t.app().new_entity<Scroller>(Scroller{AnyView(*shelf), 0, 50}));
    tw.emplace(t, Size{200, 150}, build());
    tw->draw();
  }
  testing::TestWindow::Build build() {
    return [this](Window&, App&) -> AnyElement { return AnyView(*scroller); };
  }
  // Scrolls the shelf to `top`; in the same update, gives picture `changed` the label `label`.
  void scroll_to(float top, std::optional<int> changed = std::nullopt, std::string label = {}) {
    t.update([&](App& app) {
      scroller->update(app, [&](Scroller& s, Context<Scroller>& cx) {
        s.top = top;
        cx.notify();
      });
      if (changed) {
        pics[*changed].update(app, [&](Pic& p, Context<Pic>& cx) {
          p.label = label;
          cx.notify();
        });
      }
    });
    tw->draw();
  }
  std::vector<std::uint64_t> renders() {
    std::vector<std::uint64_t> out{tw->window().render_count(shelf->id())};
    for (const auto& pic : pics) out.push_back(tw->window().render_count(pic.id()));
    return out;
  }
  // The frame shows, hit-tests and tells assistive technology what a window drawn from scratch
  // does, and a click on a picture reaches it where it is now (the press renders the pictures).
  void expect_as_drawn_fresh(float top) {
    testing::TestWindow fresh(t, {200, 150}, build());
    fresh.draw();
    EXPECT_EQ(tw->window().scene().primitives, fresh.window().scene().primitives) << top;
    // The replayed row names its scrolling area where it now is, as a fresh one does (each
    // window keys it its own way).
    const auto areas = [](const Window& w) {
      std::vector<std::pair<Bounds, Point>> out;
      for (const auto& a : w.scene().scrolls) out.emplace_back(a.box, a.offset);
      return out;
    };
    ASSERT_EQ(areas(fresh.window()).size(), 1u) << top;
    EXPECT_EQ(areas(tw->window()), areas(fresh.window())) << top;
    EXPECT_EQ(tw->window().accessibility_tree(), fresh.window().accessibility_tree()) << top;
    for (int i = 0; i < 2; ++i) {
      const Bounds at{{40.0f * static_cast<float>(i), top + 10}, {30, 30}};
      EXPECT_EQ(tw->find(ElementId("pic", i)), at) << top << " picture " << i;
      clicks.clear();
      tw->click({at.origin.x + 15, at.origin.y + 5});
      EXPECT_EQ(clicks, std::vector<std::string>{pics[i].read(t.app()).label}) << top << " " << i;
    }
  }

  TestApp t;
  std::vector<std::string> clicks;
  std::vector<Entity<Pic>> pics;
  std::optional<Entity<Shelf>> shelf;
  std::optional<Entity<Scroller>> scroller;
  std::optional<testing::TestWindow> tw;
};

// A moved view replays the cached views inside it too, each time from the last replay; the last
// place lets the viewport cut the shelf.
TEST_F(MovedShelf, AMovedViewReplaysTheCachedViewsInsideIt) {
  for (float top : {30.0f, 10.0f, 65.0f}) {
    const auto drawn = renders();
    scroll_to(top);
    EXPECT_EQ(renders(), drawn) << top;
    expect_as_drawn_fresh(top);
  }
}

// A picture changed in the frame its shelf moves renders alone in the moved place, in the clips
// that moved with it; the next move replays it from there, and a change with no move still
// renders only the picture.
TEST_F(MovedShelf, AViewChangedInsideAMovedViewRendersAloneWhereItNowIs) {
  struct Step {
    float top;
    std::optional<int> changed;
    std::vector<std::uint64_t> more;  // renders of the shelf and the pictures in the step
  };
  const Step steps[] = {
      {40, 1, {0, 0, 1}},
      {20, std::nullopt, {0, 0, 0}},
      {20, 0, {0, 1, 0}},
      {65, 1, {0, 0, 1}},
  };
  int n = 0;
  for (const auto& step : steps) {
    const auto drawn = renders();
    scroll_to(step.top, step.changed, "New " + std::to_string(n++));
    auto now = renders();
    for (std::size_t i = 0; i < now.size(); ++i) now[i] -= drawn[i];
    EXPECT_EQ(now, step.more) << step.top;
    expect_as_drawn_fresh(step.top);
  }
}

// A view of one accessible line; with `popup` it defers a box at priority 5.
struct Line {
  int* renders;
  std::string text;
  bool popup = false;
  AnyElement render(Window&, Context<Line>&) {
    ++*renders;
    Div line = div()
                   .id("line")
                   .w(px(80))
                   .h(px(20))
                   .role(accessibility::Role::Button)
                   .accessible_name(text);
    if (!popup) return AnyElement(std::move(line));
    return std::move(line).child(deferred(
        div().absolute().top(px(60)).left(px(100)).w(px(50)).h(px(30)).bg(Fill(rgb(0x000005))), 5));
  }
};

// A root with two deferred layers of its own (a menu at priority 2 and a toaster at 10 holding a
// cached line) and a cached panel, drawn alone, that defers a popup at priority 5.
class DeferredReplay : public ::testing::Test {
 protected:
  DeferredReplay()
      : panel(t.app().new_entity<Line>(Line{&panel_renders, "Panel"})),
        toast(t.app().new_entity<Line>(Line{&toast_renders, "Saved"})) {
    render_alone(t.app(), panel.id());
    render_alone(t.app(), toast.id());
    tw.emplace(t, Size{200, 200}, [this](Window&, App&) -> AnyElement {
      ++root_renders;
      StyleRefinement box;
      box.width = px(80);
      box.height = px(20);
      auto layer = [this](const char* id, std::uint32_t color, float top) {
        return div()
            .id(id)
            .absolute()
            .top(px(top))
            .left(px(0))
            .w(px(100))
            .h(px(30))
            .bg(Fill(rgb(color)))
            .on_click([this, id](const ClickEvent&, Window&, App&) { clicks.push_back(id); });
      };
      return div()
          .size_full()
          .child(div().h(px(40)).bg(Fill(rgb(0x000001))))
          .child(AnyView(panel).cached(box))
          .child(deferred(layer("menu", 0x000002, 100), 2))
          .child(deferred(
              std::move(layer("toaster", 0x00000a, 150)).child(AnyView(toast).cached(box)), 10));
    });
    tw->draw();
  }
  void change(Entity<Line>& line, std::string text, bool popup) {
    t.update([&](App& app) {
      line.update(app, [&](Line& l, Context<Line>& cx) {
        l.text = std::move(text);
        l.popup = popup;
        cx.notify();
      });
    });
    tw->draw();
  }
  // A frame drawn from scratch shows what the last one showed.
  void expect_fresh_frame_equal() {
    const auto scene = tw->window().scene().primitives;
    const auto tree = tw->window().accessibility_tree();
    tw->refresh();
    tw->draw();
    EXPECT_EQ(tw->window().scene().primitives, scene);
    EXPECT_EQ(tw->window().accessibility_tree(), tree);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& node : tw->window().accessibility_tree().nodes) {
      if (node.role == accessibility::Role::Button) out.push_back(node.name);
    }
    return out;
  }
  // The quads' colours in painting order.
  std::vector<Hsla> painted() {
    std::vector<Hsla> out;
    for (const auto& p : tw->window().scene().primitives) {
      const auto* quad = std::get_if<PaintQuad>(&p.kind);
      if (!quad || !quad->background) continue;
      if (const auto* c = std::get_if<Hsla>(&*quad->background)) out.push_back(*c);
    }
    return out;
  }
  void click(Point at) {
    for (PlatformInput input : {PlatformInput(MouseMoveEvent{at, {}, {}}),
                                PlatformInput(MouseDownEvent{MouseButton::Left, at, {}, 1}),
                                PlatformInput(MouseUpEvent{MouseButton::Left, at, {}, 1})}) {
      tw->window().dispatch_event(input, t.app());
    }
  }

  TestApp t;
  int root_renders = 0, panel_renders = 0, toast_renders = 0;
  std::vector<std::string> clicks;
  Entity<Line> panel, toast;
  std::optional<testing::TestWindow> tw;
};

// The root is reused around the panel drawn anew: its menu and toaster are replayed, in priority
// order with the panel's new popup, and still take clicks.
TEST_F(DeferredReplay, AReusedViewReplaysItsDeferredLayersInTheirPlace) {
  ASSERT_EQ(painted(), (std::vector<Hsla>{rgb(0x1), rgb(0x2), rgb(0xa)}));
  change(panel, "Panel 2", true);
  EXPECT_EQ(root_renders, 1);
  EXPECT_EQ(panel_renders, 2);
  EXPECT_EQ(painted(), (std::vector<Hsla>{rgb(0x1), rgb(0x2), rgb(0x5), rgb(0xa)}));
  EXPECT_EQ(names(), (std::vector<std::string>{"Panel 2", "Saved"}));
  expect_fresh_frame_equal();
  const int root_drawn = root_renders;
  change(panel, "Panel 3", false);
  EXPECT_EQ(root_renders, root_drawn);
  EXPECT_EQ(painted(), (std::vector<Hsla>{rgb(0x1), rgb(0x2), rgb(0xa)}));
  click({10, 110});
  click({90, 165});
  EXPECT_EQ(clicks, (std::vector<std::string>{"menu", "toaster"}));
  expect_fresh_frame_equal();
}

// A view inside a deferred layer that changed is not replayed stale: its owner draws anew.
TEST_F(DeferredReplay, AViewChangedInsideADeferredLayerIsDrawnAnew) {
  change(toast, "Undone", false);
  EXPECT_EQ(toast_renders, 2);
  EXPECT_EQ(names(), (std::vector<std::string>{"Panel", "Undone"}));
  expect_fresh_frame_equal();
}

TEST(AnchoredPlacement, CornersOffsetAndTheWindowMargin) {
  Size window{400, 300};
  Size content{100, 50};
  struct Case {
    int code;
    Point anchor;
    Point offset;
    Point origin;
  } cases[] = {
      {0, {200, 100}, {0, 0}, {200, 100}}, {1, {200, 100}, {0, 0}, {100, 100}},
      {2, {200, 100}, {0, 0}, {200, 50}},  {3, {200, 100}, {0, 0}, {100, 50}},
      {4, {200, 100}, {0, 2}, {150, 102}}, {5, {200, 100}, {0, -2}, {150, 48}},
      {6, {200, 100}, {4, 0}, {204, 75}},  {7, {200, 100}, {0, 0}, {100, 75}},
      {0, {380, 290}, {0, 0}, {292, 242}},  // shifted back inside, 8 px from the edges
      {3, {10, 10}, {0, 0}, {8, 8}},
  };
  for (const auto& c : cases) {
    auto corner = anchor_corner_from_code(c.code);
    ASSERT_TRUE(corner);
    EXPECT_EQ(anchored_origin(c.anchor, *corner, c.offset, content, window, 8), c.origin)
        << "code " << c.code;
  }
  EXPECT_FALSE(anchor_corner_from_code(8));
  // Content wider than the window less its margins sits at the margin.
  EXPECT_EQ(anchored_origin({50, 50}, AnchorCorner::TopLeft, {}, {500, 10}, window, 8).x, 8);
}

TEST_F(WindowTest, AnchoredContentIsPlacedAtItsOwnPositionAndReportsItsSize) {
  Size reported;
  set_root([&](Window&, App&) -> AnyElement {
    return div().p(px(20)).child(div().relative().w(px(60)).h(px(20)).child(
        anchored()
            .left(percent(100))
            .top(percent(100))
            .anchor(AnchorCorner::TopRight)
            .on_content_size([&](Size s, Window&, App&) { reported = s; })
            .child(div().id("content").w(px(30)).h(px(10)))));
  });
  draw();
  EXPECT_EQ(reported, (Size{30, 10}));
  // The anchor is the trigger's bottom-right corner (80, 40); the content's top-right sits there.
  EXPECT_EQ(window.element_bounds(path({"content"})), (Bounds{{50, 40}, {30, 10}}));
}

TEST_F(WindowTest, UniformListBuildsOnlyTheRowsInView) {
  std::vector<std::pair<std::size_t, std::size_t>> built;
  UniformListScrollHandle handle;
  set_root([&](Window&, App&) -> AnyElement {
    return div().size_full().child(
        uniform_list("list", 1000, 20,
                     [&](std::size_t begin, std::size_t end, Window&, App&) {
                       built.emplace_back(begin, end);
                       std::vector<AnyElement> rows;
                       for (auto i = begin; i < end; ++i) {
                         rows.emplace_back(
                             div().id(ElementId("row", static_cast<int>(i))).h(px(20)));
                       }
                       return rows;
                     })
            .h(px(100))
            .track_scroll(handle));
  });
  draw();
  ASSERT_EQ(built.back(), (std::pair<std::size_t, std::size_t>{0, 5}));
  handle.scroll_to_item(42);
  window.refresh();
  draw();
  EXPECT_EQ(built.back(), (std::pair<std::size_t, std::size_t>{38, 43}));
  EXPECT_FLOAT_EQ(handle.state().offset, 43 * 20 - 100);
  auto row = window.element_bounds(path({"list", ElementId("row", 42)}));
  ASSERT_TRUE(row);
  EXPECT_FLOAT_EQ(row->bottom(), 100);
  handle.set_offset(1e9f);
  window.refresh();
  draw();
  EXPECT_FLOAT_EQ(handle.state().offset, handle.max_offset());
  EXPECT_EQ(built.back().second, 1000u);
}

// What a clipping box builds past its edges, or a page past the window's, paints nothing the
// window shows: the presented scene leaves it out, and only the recorded one holds it.
TEST_F(WindowTest, ThePresentedSceneHoldsOnlyWhatReachesTheWindow) {
  set_root([&](Window&, App&) -> AnyElement {
    std::vector<AnyElement> rows;
    for (std::uint32_t i = 0; i < 10; ++i) {
      rows.emplace_back(div().h(px(30)).flex_none().bg(Fill(rgb(0x102030 + i))));
    }
    return div()
        .size_full()
        .flex_col()
        .child(div().h(px(100)).flex_none().overflow_hidden().flex_col().children(std::move(rows)))
        .child(div().h(px(400)).flex_none())
        .child(div().h(px(50)).flex_none().bg(Fill(rgb(0xff0000))));
  });
  draw();
  const auto colors = [](const Scene& scene) {
    std::vector<Hsla> out;
    for (const Primitive& p : scene.primitives) {
      const auto* q = std::get_if<PaintQuad>(&p.kind);
      if (q && q->background) out.push_back(std::get<Hsla>(*q->background));
    }
    return out;
  };
  // Rows 0 to 3 show (row 3 in part); rows 4 to 9 and the band below the window do not.
  EXPECT_EQ(colors(window.scene()),
            (std::vector<Hsla>{rgb(0x102030), rgb(0x102031), rgb(0x102032), rgb(0x102033)}));
  EXPECT_EQ(colors(window.recorded_scene()).size(), 11u);
}

// A scroller with a reach prepaints and paints only what lies within it of its viewport; what
// lies beyond keeps its states and holds its prepaint when it reports its bounds, has the focus
// or is a tab stop. A screen reader listening, everything is drawn.
TEST_F(WindowTest, AScrollersReachLeavesWhatLiesBeyondItUndrawnWithItsStates) {
  ScrollHandle scroll;
  const FocusHandle focused, passed, stop;
  stop.tab_stop(true);
  int reported = 0;
  set_root([&](Window&, App&) -> AnyElement {
    std::vector<AnyElement> rows;
    for (int i = 0; i < 20; ++i) {
      Div row = div().id(ElementId("row", i)).h(px(30)).flex_none().bg(Fill(rgb(0x100000 + i)));
      if (i == 8) row = Div(std::move(row).track_focus(focused));
      if (i == 9) row = Div(std::move(row).track_focus(passed));
      if (i == 10) row = Div(std::move(row).track_focus(stop));
      if (i == 11) row = Div(std::move(row).on_bounds([&](const Bounds&, Window&, App&) {
        ++reported;
      }));
      // A nested scroller keeps its offset as an element state made in prepaint.
      if (i == 12) row = Div(std::move(row).child(div().id("inner").h(px(30)).overflow_y_scroll()));
      rows.emplace_back(std::move(row));
    }
    return div()
        .id("scroller")
        .h(px(100))
        .flex_col()
        .overflow_y_scroll()
        .track_scroll(scroll)
        .reach(45)
        .children(std::move(rows));
  });
  const auto painted = [&] {
    std::vector<int> rows;
    for (const Primitive& p : window.recorded_scene().primitives) {
      const auto* q = std::get_if<PaintQuad>(&p.kind);
      if (!q || !q->background) continue;
      for (int i = 0; i < 20; ++i) {
        if (std::get<Hsla>(*q->background) == rgb(0x100000 + i)) rows.push_back(i);
      }
    }
    return rows;
  };
  window.focus(focused);
  draw();
  // Rows 0 to 4 lie within 45 px of the 100 px viewport; 8, 10 and 11 hold their prepaint.
  EXPECT_EQ(painted(), (std::vector<int>{0, 1, 2, 3, 4, 8, 10, 11}));
  EXPECT_EQ(window.out_of_reach_count(), 12u);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(window.focused(), focused.id());

  // Row 12 in reach makes its inner scroller's state; out of reach again, the state stays.
  scroll.set_offset({0, -300});
  window.refresh();
  draw();
  EXPECT_EQ(std::ranges::count(painted(), 12), 1);
  const std::size_t states = window.element_state_count();
  scroll.set_offset({0, 0});
  window.refresh();
  draw();
  EXPECT_EQ(std::ranges::count(painted(), 12), 0);
  EXPECT_EQ(window.element_state_count(), states);

  window.set_accessibility_active(true);
  draw();
  EXPECT_EQ(painted().size(), 20u);
  EXPECT_EQ(window.out_of_reach_count(), 0u);
}

// A kept drawing that left rows out of reach is not replayed once the focus moves: the row given
// the focus is drawn, and keeps it.
TEST_F(WindowTest, AViewThatLeftRowsOutOfReachDrawsAnewWhenTheFocusMoves) {
  const FocusHandle far;
  auto inner = t.app().new_entity<Scripted>(Scripted{[&](Window&, App&) -> AnyElement {
    std::vector<AnyElement> rows;
    for (int i = 0; i < 20; ++i) {
      Div row = div().id(ElementId("row", i)).h(px(30)).flex_none();
      if (i == 15) row = Div(std::move(row).track_focus(far));
      rows.emplace_back(std::move(row));
    }
    return div().id("scroller").size_full().flex_col().overflow_y_scroll().reach(0).children(
        std::move(rows));
  }});
  StyleRefinement box;
  box.width = px(400);
  box.height = px(100);
  set_root([&](Window&, App&) -> AnyElement { return div().child(AnyView(inner).cached(box)); });
  draw();
  ASSERT_EQ(window.out_of_reach_count(), 16u);
  // Kept while nothing changes.
  const auto renders = window.render_count(inner.id());
  draw();
  EXPECT_EQ(window.render_count(inner.id()), renders);
  window.focus(far);
  draw();
  EXPECT_TRUE(window.is_focus_drawn());
  EXPECT_EQ(window.out_of_reach_count(), 15u);
}

// Paths recorded in one frame (bounds, accessibility nodes, click targets) are copies a later
// frame reuses: each frame must still report its own elements, whatever the last one drew.
TEST_F(WindowTest, EachFrameReportsItsOwnPathsWhileReusingTheLastOnesCopies) {
  std::vector<std::string> names;
  bool wrapped = false;  // the list one level deeper, under "wrap"
  std::vector<std::string> clicked;
  set_root([&](Window&, App&) -> AnyElement {
    auto list = div().id("list").flex_col();
    for (const auto& name : names) {
      list.child(div()
                     .id(name)
                     .h(px(10))
                     .role(accessibility::Role::Button)
                     .accessible_name(name)
                     .on_click([&clicked, name](const ClickEvent&, Window&, App&) {
                       clicked.push_back(name);
                     }));
    }
    if (wrapped) return div().id("wrap").child(std::move(list));
    return list;
  });
  struct Drawn {
    bool wrapped;
    std::vector<std::string> names;
  };
  // Paths grow and shrink between frames that reuse one another's copies.
  const std::vector<Drawn> frames = {{false, {"a", "b"}},
                                     {false, {"a-much-longer-name-than-fits-inline", "c", "d"}},
                                     {true, {"c"}},
                                     {false, {"b", "a"}},
                                     {true, {"a", "b", "c"}},
                                     {false, {"c", "b"}}};
  for (const auto& [wrap, frame] : frames) {
    names = frame;
    wrapped = wrap;
    window.refresh();
    draw();
    auto under = [&](std::initializer_list<ElementId> ids) {
      GlobalElementId id = path(ids);
      if (wrap) id.path.insert(id.path.begin(), ElementId("wrap"));
      return id;
    };
    std::vector<GlobalElementId> expected;
    if (wrap) expected.push_back(path({"wrap"}));
    expected.push_back(under({"list"}));
    for (const auto& name : frame) expected.push_back(under({"list", ElementId(name)}));
    std::vector<GlobalElementId> drawn;
    for (const auto& [gid, bounds] : window.drawn_elements()) drawn.push_back(gid);
    EXPECT_EQ(drawn, expected);
    std::vector<GlobalElementId> keys;
    for (const auto& node : window.accessibility_tree().nodes) {
      if (node.parent) keys.push_back(node.key.id);
    }
    EXPECT_EQ(keys,
              std::vector<GlobalElementId>(expected.end() - std::ssize(frame), expected.end()));
    EXPECT_FALSE(window.element_bounds(under({"list", ElementId("gone")})));
    // The last element of the frame takes the click.
    const Point at = window.element_bounds(expected.back())->center();
    t.app().update([&](App& a) {
      window.dispatch_event(PlatformInput(MouseDownEvent{MouseButton::Left, at, {}, 1}), a);
      window.dispatch_event(PlatformInput(MouseUpEvent{MouseButton::Left, at, {}, 1}), a);
    });
    ASSERT_FALSE(clicked.empty());
    EXPECT_EQ(clicked.back(), frame.back());
  }
  EXPECT_EQ(clicked.size(), frames.size());
}

// A custom element that logs its phases and brackets its child's with a context.
struct Bracket final : Element {
  std::vector<std::string>* log;
  AnyElement child;
  std::string name;
  Bracket(std::vector<std::string>* l, std::string n, AnyElement c)
      : log(l), child(std::move(c)), name(std::move(n)) {}
  layout::NodeId request_layout(Window& w, App& app) override {
    log->push_back(name + " layout in");
    auto node = child.request_layout(w, app);
    log->push_back(name + " layout out");
    return w.request_layout(Style{}, std::span(&node, 1));
  }
  void prepaint(const Bounds&, Window& w, App& app) override {
    log->push_back(name + " prepaint");
    child.prepaint(w, app);
  }
  void paint(const Bounds&, Window& w, App& app) override {
    log->push_back(name + " paint");
    child.paint(w, app);
  }
};

TEST_F(WindowTest, TheFrameRunsRenderLayoutPrepaintPaintThenTheFlush) {
  set_root([&](Window& w, App& app) -> AnyElement {
    log.push_back("render");
    app.defer([&](App&) { log.push_back("flush"); });
    (void)w;
    return Bracket(&log, "outer", Bracket(&log, "inner", div()));
  });
  draw();
  EXPECT_EQ(log,
            (std::vector<std::string>{"render", "outer layout in", "inner layout in",
                                      "inner layout out", "outer layout out", "outer prepaint",
                                      "inner prepaint", "outer paint", "inner paint", "flush"}));
}

TEST_F(WindowTest, LayoutCallbacksSeeBoundsAndOnlyScheduleAFrame) {
  auto counter = t.app().new_entity<Counter>(Counter{});
  std::vector<Bounds> children;
  Bounds own;
  int renders = 0;
  set_root([&](Window& w, App& app) -> AnyElement {
    ++renders;
    w.depend_on(counter.id());
    return div()
        .flex()
        .p(px(10))
        .gap(px(5))
        .on_bounds([&](const Bounds& b, Window&, App&) { own = b; })
        .on_children_bounds([&, &app = app](std::span<const Bounds> list, Window&, App&) {
          children.assign(list.begin(), list.end());
          counter.update(app, [&](Counter& c, Context<Counter>& cx) {
            if (c.value == static_cast<int>(list.size())) return;  // compare first: settles
            c.value = static_cast<int>(list.size());
            cx.notify();
          });
        })
        .child(div().w(px(20)).h(px(10)))
        .child(div().w(px(30)).h(px(10)));
  });
  draw();
  EXPECT_EQ(own, (Bounds{{0, 0}, {400, 30}}));
  EXPECT_EQ(children, (std::vector<Bounds>{{{10, 10}, {20, 10}}, {{35, 10}, {30, 10}}}));
  EXPECT_EQ(renders, 1);
  EXPECT_TRUE(window.needs_draw());  // the write asked for a frame, nothing drew recursively
  draw();
  EXPECT_EQ(renders, 2);
  EXPECT_FALSE(window.needs_draw());
}

TEST_F(WindowTest, TransformsMovePaintingAndHitboxesButNotLayout) {
  set_root([&](Window&, App&) -> AnyElement {
    StyleTransform grow;
    grow.scale = {2, 2};
    return div().child(
        div().id("box").ml(px(100)).w(px(50)).h(px(50)).transform(grow).block_mouse());
  });
  draw();
  EXPECT_EQ(window.element_bounds(path({"box"})), (Bounds{{100, 0}, {50, 50}}));
  // Scaled about its centre (125, 25): it now covers 75..175 across.
  EXPECT_EQ(window.hit_test({80, 30}).size(), 1u);
  EXPECT_EQ(window.hit_test({170, 10}).size(), 1u);
  EXPECT_TRUE(window.hit_test({180, 10}).empty());
}

// The hit index is kept from frame to frame: a frame with fewer boxes, a smaller spread or none
// finds only its own boxes, each once, never one the frame before left in a cell.
TEST_F(WindowTest, HitTestsFindOnlyTheBoxesOfTheFrameDrawn) {
  const std::vector<std::vector<Bounds>> frames = {
      {{{0, 0}, {40, 40}}, {{300, 10}, {50, 30}}, {{600, 500}, {60, 60}}, {{100, 300}, {200, 20}}},
      {{{0, 0}, {40, 40}}, {{200, 200}, {20, 20}}},
      {},
      {{{0, 0}, {40, 40}}, {{500, 400}, {30, 30}}, {{1500, 1200}, {10, 10}}},
  };
  std::size_t at = 0;
  set_root([&](Window&, App&) -> AnyElement {
    Div root = div().size_full().relative();
    for (std::size_t i = 0; i < frames[at].size(); ++i) {
      const Bounds& b = frames[at][i];
      root = Div(std::move(root).child(div()
                                           .id(ElementId("box", static_cast<std::int64_t>(i)))
                                           .absolute()
                                           .left(px(b.origin.x))
                                           .top(px(b.origin.y))
                                           .w(px(b.size.width))
                                           .h(px(b.size.height))
                                           .cursor(Cursor::PointingHand)));
    }
    return root;
  });
  for (at = 0; at < frames.size(); ++at) {
    SCOPED_TRACE(at);
    window.refresh();
    draw();
    ASSERT_EQ(window.hitboxes().size(), frames[at].size());
    // Far past the 400 × 300 window too, where a captured drag can point.
    for (float y = 5; y < 1300; y += 25) {
      for (float x = 5; x < 1600; x += 25) {
        std::vector<HitboxId> expected;
        for (const auto& h : window.hitboxes()) {
          if (intersect(h.bounds, h.clip).contains({x, y})) expected.push_back(h.id);
        }
        EXPECT_EQ(window.hit_test({x, y}), expected) << x << "," << y;
      }
    }
  }
}

TEST_F(WindowTest, ConditionalStylesFollowPointerPressAndFocus) {
  auto with_bg = [](std::uint32_t color) {
    StyleRefinement r;
    r.background = Fill(rgb(color));
    return r;
  };
  auto button = t.app().new_entity<Scripted>(Scripted{[&](Window&, App&) -> AnyElement {
    return div()
        .id("button")
        .w(px(50))
        .h(px(50))
        .bg(Fill(rgb(0x100000)))
        .hover(with_bg(0x200000))
        .active(with_bg(0x300000))
        .focus_visible(with_bg(0x400000));
  }});
  StyleRefinement button_box;
  button_box.width = px(50);
  button_box.height = px(50);
  set_root([&](Window&, App&) -> AnyElement {
    return div()
        .flex()
        .child(AnyView(button).cached(button_box))
        .child(div().group("row").w(px(50)).h(px(50)).child(
            div()
                .w(px(10))
                .h(px(10))
                .bg(Fill(rgb(0x000010)))
                .group_hover("row", with_bg(0x000020))));
  });
  auto backgrounds = [&] {
    std::vector<std::uint32_t> out;
    for (const auto& p : window.scene().primitives) {
      auto c = std::get<Hsla>(*std::get<PaintQuad>(p.kind).background);
      out.push_back(static_cast<std::uint32_t>(std::lround(c.l * 2 * 255)));  // pure hues only
    }
    return out;
  };
  GlobalElementId button_id = path({"button"});
  struct Case {
    std::optional<Point> pointer;
    bool pressed, focused;
    std::vector<std::uint32_t> lightness;  // of the button and of the grouped child
  } cases[] = {
      {std::nullopt, false, false, {0x10, 0x10}},
      {Point{10, 10}, false, false, {0x20, 0x10}},
      {Point{10, 10}, true, false, {0x30, 0x10}},
      {Point{60, 40}, false, false, {0x10, 0x20}},  // over the group, not over its child
      {Point{60, 40}, false, true, {0x40, 0x20}},
      {Point{200, 200}, false, false, {0x10, 0x10}},
  };
  draw();
  for (const auto& c : cases) {
    window.set_mouse_position(c.pointer);
    window.set_active_element(c.pressed ? std::optional(button_id) : std::nullopt);
    window.set_focus_visible_element(c.focused ? std::optional(button_id) : std::nullopt);
    if (window.needs_draw()) draw();
    EXPECT_EQ(backgrounds(), c.lightness);
  }
}

TEST_F(WindowTest, TextIsMeasuredInTheInheritedStyle) {
  set_root([&](Window&, App&) -> AnyElement {
    return div()
        .w(px(100))
        .text_size(px(20))
        .line_height(LineHeight{LineHeight::Unit::Px, 24})
        .child(div().id("t").child("aaaa bbbb cccc"));  // 10 px per character
  });
  draw();
  // "aaaa bbbb" fits in 100 px, "cccc" takes a second line.
  EXPECT_EQ(window.element_bounds(path({"t"}))->size, (Size{100, 48}));
  const auto& text = std::get<PaintText>(window.scene().primitives.at(0).kind);
  EXPECT_EQ(text.text, "aaaa bbbb cccc");
  EXPECT_FLOAT_EQ(text.font_size, 20);
}

TEST_F(WindowTest, TextLinesUpOnItsFirstBaselineInABaselineRow) {
  // The stand-in font's ascent is 0.8 and its descent 0.2 of the size, centred in the line:
  // 12 px on 16 px lines puts the baseline 11.6 px down, 24 px on 32 px lines 23.2 px.
  set_root([&](Window&, App&) -> AnyElement {
    auto small = [](const char* id) {
      return div().id(id).text_size(px(12)).line_height(LineHeight{LineHeight::Unit::Px, 16});
    };
    return div()
        .flex()
        .items_baseline()
        .child(small("small").child("ab"))
        .child(div()
                   .id("large")
                   .text_size(px(24))
                   .line_height(LineHeight{LineHeight::Unit::Px, 32})
                   .child("cd"))
        .child(div().id("padded").pt(px(5)).child(div().h(px(3))).child(small("inner").child("ef")))
        .child(div().id("box").w(px(10)).h(px(10)));
  });
  draw();
  EXPECT_FLOAT_EQ(window.element_bounds(path({"small"}))->origin.y, 23.2f - 11.6f);
  EXPECT_FLOAT_EQ(window.element_bounds(path({"large"}))->origin.y, 0);
  // A box's baseline is that of its first child with one, below the padding and the empty child.
  EXPECT_FLOAT_EQ(window.element_bounds(path({"padded"}))->origin.y, 23.2f - (5 + 3 + 11.6f));
  // Without a baseline the bottom edge stands in.
  EXPECT_FLOAT_EQ(window.element_bounds(path({"box"}))->origin.y, 23.2f - 10);
}

TEST_F(WindowTest, MetricsDirectionAndTheDrawingContext) {
  // On each side the larger of the two inset sets counts, never below 0.
  window.set_content_insets({10, 0, 5, 0}, {4, 3, 8, -2});
  EXPECT_EQ(window.visible_area(), (Bounds{{0, 10}, {397, 282}}));
  EXPECT_EQ(window.content_insets(), (Edges<float>{10, 3, 8, 0}));

  std::optional<EntityId> seen_view;
  std::uint64_t counter = 0;
  layout::Direction inner = layout::Direction::Ltr;
  struct Probe {
    layout::Direction* out;
    AnyElement render(Window& w, App&) && {
      *out = w.layout_direction();
      return div();
    }
  };
  auto root = set_root([&](Window&, App&) -> AnyElement {
    seen_view = drawing_context().view;
    counter = drawing_context().draw_counter;
    return div().dir(layout::Direction::Rtl).child(Probe{&inner});
  });
  draw();
  auto first = counter;
  window.refresh();
  draw();
  EXPECT_EQ(seen_view, root.id());
  EXPECT_EQ(counter, first + 1);
  EXPECT_EQ(inner, layout::Direction::Rtl);
  EXPECT_EQ(window.layout_direction(), layout::Direction::Ltr);
  EXPECT_FALSE(drawing_context().view);
}

// A card drawn ahead: counts its renders, keeps a tracked state and a keyed entity, and has a
// button that hears clicks and a badge, a cached view that renders alone.
struct AheadCard {
  int* renders;
  std::vector<Point>* clicks;
  std::vector<std::string>* log;
  AnyView badge;
  std::optional<EntityId> kept;
  AnyElement render(Window& w, Context<AheadCard>& cx) {
    ++*renders;
    kept = w.with_keyed_state<Counter>("kept", cx.app(), Counter{}).id();
    w.with_element_state<Tracked>("tracked", [&](std::optional<Tracked> s, Window&) {
      return std::pair<int, Tracked>(0, s ? std::move(*s) : Tracked(log, "card"));
    });
    return card_with_button(clicks).child(
        div().w(px(20)).h(px(20)).child(AnyView(badge).cached(badge_box())));
  }
  static StyleRefinement badge_box() {
    StyleRefinement box;
    box.width = px(20);
    box.height = px(20);
    return box;
  }
};

// The card cached below a spacer of `top` px; not shown, a block in its place asks for it to be
// drawn ahead there (`ask`).
struct AheadShelf {
  AnyView card;
  float top = 0, height = 40;
  bool shown = false, ask = true;
  std::optional<ElementId> wrap;  // an id around the card where it is shown
  AnyElement render(Window&, Context<AheadShelf>&) {
    StyleRefinement box;
    box.width = px(100);
    box.height = px(height);
    AnyView cached = AnyView(card).cached(box);
    Div shelf = div().w(px(200)).h(px(100)).overflow_hidden().flex_col().child(
        div().flex_none().h(px(top)));
    if (shown) {
      Div holder = div().flex_none();
      if (wrap) holder = std::move(holder).id(*wrap);
      return std::move(shelf).child(std::move(holder).child(std::move(cached).into_element()));
    }
    if (!ask) return shelf;
    return std::move(shelf).child(div()
                                      .flex_none()
                                      .w(px(100))
                                      .h(px(height))
                                      .on_bounds([cached](const Bounds& bounds, Window& w, App&) {
                                        w.draw_ahead(cached, bounds);
                                      }));
  }
};

// The shelf cached below a spacer of `top` px, in a view of its own.
struct AheadStand {
  AnyView shelf;
  float top = 0;
  AnyElement render(Window&, Context<AheadStand>&) {
    StyleRefinement box;
    box.width = px(200);
    box.height = px(100);
    return div().flex_col().child(div().flex_none().h(px(top))).child(
        AnyView(shelf).cached(box).into_element());
  }
};

struct AheadFixture {
  // With `stand`, the shelf is drawn cached in an `AheadStand`.
  explicit AheadFixture(bool stand = false) : on_stand(stand) {}
  void change(const std::function<void(AheadShelf&)>& f) {
    t.update([&](App& app) {
      shelf.update(app, [&](AheadShelf& s, Context<AheadShelf>& cx) {
        f(s);
        cx.notify();
      });
    });
    tw.draw();
  }
  // Pointer events straight to the window, with no frame between them.
  void click(Point at) {
    for (PlatformInput input : {PlatformInput(MouseMoveEvent{at, {}, {}}),
                                PlatformInput(MouseDownEvent{MouseButton::Left, at, {}, 1}),
                                PlatformInput(MouseUpEvent{MouseButton::Left, at, {}, 1})}) {
      tw.window().dispatch_event(input, t.app());
    }
  }
  std::vector<std::pair<Bounds, Bounds>> hitboxes() {
    std::vector<std::pair<Bounds, Bounds>> out;
    for (const Hitbox& h : tw.window().hitboxes()) out.emplace_back(h.bounds, h.clip);
    return out;
  }

  std::vector<std::string> log;
  TestApp t;
  int renders = 0, badge_renders = 0;
  std::vector<Point> clicks;
  Entity<Ticker> badge = [this] {
    auto made = t.app().new_entity<Ticker>(Ticker{&badge_renders});
    render_alone(t.app(), made.id());
    return made;
  }();
  Entity<AheadCard> card =
      t.app().new_entity<AheadCard>(AheadCard{&renders, &clicks, &log, AnyView(badge), {}});
  Entity<AheadShelf> shelf = t.app().new_entity<AheadShelf>(AheadShelf{AnyView(card)});
  bool on_stand = false;
  Entity<AheadStand> stand = t.app().new_entity<AheadStand>(AheadStand{AnyView(shelf)});
  // Its first frame asks for the card, which idle time then draws.
  testing::TestWindow tw{t, {200, 150}, [this](Window&, App&) -> AnyElement {
                           return on_stand ? AnyView(stand) : AnyView(shelf);
                         }};
};

// The card drawn ahead at the top and shown lower in the next frame is replayed there: it does
// not render, and its scene, hitboxes, accessibility, states and listeners are those it has when
// that frame draws it itself.
TEST(DrawnAhead, AViewDrawnAheadIsReplayedAsTheFrameWouldDrawIt) {
  AheadFixture f;
  auto& [log, t, renders, badge_renders, clicks, badge, card, shelf, on_stand, stand, tw] = f;
  ASSERT_EQ(renders, 1);
  ASSERT_EQ(tw.window().views_drawn_ahead(), 1u);
  EXPECT_EQ(tw.find("card"), std::nullopt);  // never presented
  const auto kept = card.read(t.app()).kept;
  f.change([](AheadShelf& s) {
    s.shown = true;
    s.top = 30;
  });
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(tw.window().views_drawn_ahead(), 0u);
  EXPECT_EQ(tw.find("card"), (Bounds{{0, 30}, {100, 40}}));
  const auto scene = tw.window().scene().primitives;
  const auto boxes = f.hitboxes();
  const auto nodes = tw.window().accessibility_tree().nodes;
  const auto states = tw.window().element_state_count();

  t.update([&](App& app) { app.notify(card.id()); });
  tw.draw();
  ASSERT_EQ(renders, 2);
  EXPECT_EQ(tw.window().scene().primitives, scene);
  EXPECT_EQ(f.hitboxes(), boxes);
  EXPECT_EQ(tw.window().accessibility_tree().nodes, nodes);
  EXPECT_EQ(tw.window().element_state_count(), states);
  EXPECT_EQ(card.read(t.app()).kept, kept);
  EXPECT_TRUE(log.empty());
}

// What a view drawn ahead paints reaches the window's listener where it was drawn, each primitive
// with its own clip: the card asked for below the shelf's edge is cut to nothing in that frame,
// and a presenter must still know where each of its primitives may paint once it is in view.
TEST(DrawnAhead, TheListenerHearsWhatTheViewPaintsWithItsOwnClips) {
  AheadFixture f;
  std::vector<Primitive> heard;
  std::vector<Bounds> clips;
  f.tw.window().on_drawn_ahead([&](std::span<const Primitive> p, std::span<const Bounds> c) {
    heard.assign(p.begin(), p.end());
    clips.assign(c.begin(), c.end());
  });
  f.change([](AheadShelf& s) { s.top = 100; });
  ASSERT_FALSE(heard.empty());
  ASSERT_EQ(clips.size(), heard.size());
  const Bounds card{{0, 100}, {100, 40}};
  const auto meets = [&](const Bounds& clip) { return intersect(clip, card).size.width > 0; };
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_FALSE(meets(heard[i].clip)) << i;
    EXPECT_TRUE(meets(clips[i])) << i;
  }
}

// The replayed card's button takes clicks where it now is; its listener hears them in the place
// it was drawn for.
TEST(DrawnAhead, AReplayedViewsListenersHearClicksWhereItNowIs) {
  AheadFixture f;
  f.change([](AheadShelf& s) {
    s.shown = true;
    s.top = 30;
  });
  ASSERT_EQ(f.renders, 1);
  f.click({30, 50});
  ASSERT_EQ(f.clicks.size(), 1u);
  EXPECT_EQ(f.clicks[0], (Point{30, 20}));
}

// What the next frame cannot replay as drawn ahead it draws anew: the card changed, a state it
// renders from changed, it is shown in a box of another size or in another context, or the
// pointer rests where it lands (it was drawn unhovered). A view inside it that renders alone and
// changed is drawn anew in its place in the replayed card.
TEST(DrawnAhead, AViewDrawnAheadIsDrawnAnewWhenTheFrameDrawsItOtherwise) {
  struct Case {
    const char* name;
    std::function<void(AheadFixture&)> between;
    std::function<void(AheadShelf&)> show;
    int renders;
    float height = 40;
    int badge_renders = 1;
  } cases[] = {
      {"moved only", [](AheadFixture&) {}, [](AheadShelf&) {}, 1},
      {"its badge notified",
       [](AheadFixture& f) { f.t.update([&](App& a) { a.notify(f.badge.id()); }); },
       [](AheadShelf&) {}, 1, 40, 2},
      {"notified", [](AheadFixture& f) { f.t.update([&](App& a) { a.notify(f.card.id()); }); },
       [](AheadShelf&) {}, 2},
      {"its state notified",
       [](AheadFixture& f) { f.t.update([&](App& a) { a.notify(*f.card.read(a).kept); }); },
       [](AheadShelf&) {}, 2},
      {"another box", [](AheadFixture&) {}, [](AheadShelf& s) { s.height = 50; }, 2, 50},
      {"another id path", [](AheadFixture&) {}, [](AheadShelf& s) { s.wrap = ElementId("w"); }, 2},
      {"under the pointer",
       [](AheadFixture& f) {
         f.tw.window().set_mouse_position(Point{30, 50});
       },
       [](AheadShelf&) {}, 2},
      {"after a refresh", [](AheadFixture& f) { f.tw.window().refresh(); }, [](AheadShelf&) {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AheadFixture f;
    ASSERT_EQ(f.renders, 1);
    c.between(f);
    f.change([&](AheadShelf& s) {
      s.shown = true;
      s.top = 30;
      c.show(s);
    });
    EXPECT_EQ(f.renders, c.renders);
    EXPECT_EQ(f.badge_renders, c.renders == 1 ? c.badge_renders : 2);
    EXPECT_EQ(f.tw.find("card"), (Bounds{{0, 30}, {100, c.height}}));
  }
}

// A frame that draws the stand anew and replays the shelf where it was asks again for the card
// the shelf asked for, shortly after the ask; the next frame showing the card replays that draw.
// The shelf moved, or the ask long past, it is not asked for again.
TEST(DrawnAhead, AFrameReplayingTheViewThatAskedInPlaceAsksAgain) {
  struct Case {
    const char* name;
    Duration wait;
    float top;
    bool asked;
  } cases[] = {
      {"in place", std::chrono::milliseconds(100), 0, true},
      {"long after", std::chrono::milliseconds(300), 0, false},
      {"moved", {}, 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AheadFixture f(true);
    ASSERT_EQ(f.renders, 1);
    f.t.advance_clock(c.wait);
    f.t.update([&](App& app) {
      f.stand.update(app, [&](AheadStand& s, Context<AheadStand>& cx) {
        s.top = c.top;
        cx.notify();
      });
    });
    f.tw.draw();
    EXPECT_EQ(f.renders, c.asked ? 2 : 1);
    EXPECT_EQ(f.tw.window().views_drawn_ahead(), c.asked ? 1u : 0u);
    f.change([](AheadShelf& s) { s.shown = true; });
    EXPECT_EQ(f.renders, 2);
    EXPECT_TRUE(f.tw.find("card").has_value());
  }
}

// A view drawn ahead that the next frame does not draw goes with that frame, its states with it;
// shown later, it renders anew.
TEST(DrawnAhead, WhatTheNextFrameDoesNotUseGoesWithItsStates) {
  AheadFixture f;
  const auto states = f.tw.window().element_state_count();
  f.change([](AheadShelf& s) { s.ask = false; });
  EXPECT_EQ(f.tw.window().views_drawn_ahead(), 0u);
  EXPECT_LT(f.tw.window().element_state_count(), states);
  EXPECT_EQ(f.log, (std::vector<std::string>{"drop card"}));
  f.change([](AheadShelf& s) { s.shown = true; });
  EXPECT_EQ(f.renders, 2);
  EXPECT_TRUE(f.tw.find("card").has_value());
}

TEST(PathBuilder, FailsOnCoordinatesThatAreNotFinite) {
  auto ok = PathBuilder().move_to({0, 0}).line_to({5, 5}).line_to({0, 10}).close().fill();
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->points.size(), 3u);
  EXPECT_FALSE(PathBuilder().move_to({0, 0}).line_to({NAN, 1}).fill());
  EXPECT_FALSE(PathBuilder().move_to({0, 0}).line_to({1, 1}).stroke(0));
  // A line without an open sub-path starts one.
  auto started = PathBuilder().line_to({3, 4}).stroke(1);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->verbs.front(), Path::Verb::MoveTo);
}

// A truncated element stays on one line and clips on both axes, so, as any element that clips its
// block axis, a column short of room shrinks it instead of letting it spill.
TEST(Truncate, ClipsBothAxesAndShrinksInAShortColumn) {
  TestApp t;
  testing::TestWindow tw(t, {200, 100}, [](Window&, App&) -> AnyElement {
    return div()
        .flex()
        .flex_col()
        .w(px(100))
        .h(px(30))
        .child(div().id("first").truncate().child(div().h(px(20))))
        .child(div().id("second").truncate().child(div().h(px(20))));
  });
  tw.draw();
  const Style s = *tw.style_of("first");
  EXPECT_EQ(s.layout.overflow_x, layout::Overflow::Hidden);
  EXPECT_EQ(s.layout.overflow_y, layout::Overflow::Hidden);
  EXPECT_EQ(s.text.white_space, WhiteSpace::NoWrap);
  EXPECT_EQ(s.text.truncation, std::optional<std::string>("\u2026"));
  EXPECT_FLOAT_EQ(tw.find("first")->size.height, 15);
  EXPECT_FLOAT_EQ(tw.find("second")->origin.y, 15);
}

}  // namespace
}  // namespace fw

#pragma GCC diagnostic pop
