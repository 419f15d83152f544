/*
 * Exercises the Display popover by mounting it alone in a test window and working it through its
 * accessibility tree. In the fixture tests open() must come first, since it mounts the view and
 * waits until the popover stands still. After that, set() writes settings directly, while press()
 * and click_tab() go through the real click handlers. Results are read back from the reader's
 * state, the tree or the painted scene.
 */
#include "app/reader/view/display_popover.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/assets/icons.h"
#include "app/reader/view/testing/view_fixture.h"
#include "ui-library/components/icon_collection.h"

namespace velpra::ui::testing {
namespace {

using fw::accessibility::Role;
using reader::ReaderSettings;
using velpra::settings::ReaderMode;
using velpra::settings::SpreadMode;

// Stands in for the full reader view. The trigger is pushed to the end of the row, matching the
// popover's end alignment.
fw::AnyElement popover_only(Reader& r, const ReaderSettings& s, fw::Window& w,
                       fw::Context<Reader>& cx) {
  return fw::AnyElement(fw::div().size_full().flex().justify_end().child(
      reader::render_reader_display_menu(r, s, w, cx)));
}

class DisplayPopover : public ::testing::Test, public ReaderViewFixture {
 protected:
  // The order matters: the view is mounted, then sized, then opened. Clicks are aimed at node
  // bounds, so the entry motion has to be over before a test presses anything.
  void open(std::string_view location = "/read?source=mangadex&manga=m1&chapter=c1&page=3") {
    show(location, popover_only);
    f.win.resize({800, 1000});
    // The reader keeps a viewport size of its own, which is set to match the window.
    change([](Reader& r, fw::Context<Reader>&) { r.viewport.viewport_size = {800, 1000}; });
    change([](Reader& r, fw::Context<Reader>& cx) { r.display_menu_open.set(true, cx); });
    f.win.advance_clock(std::chrono::milliseconds(400));  // the popover has moved in
    settle();
  }
  // Bypasses the controls, so a test can put the popover into a state and check what it shows
  // without relying on the tabs.
  void set(const std::function<void(ReaderSettings&)>& write) {
    change([&](Reader& r, fw::Context<Reader>& cx) { r.settings.update(cx, write); });
  }
  // Matches the role as well as the name, so other nodes with the same text are passed over. The
  // pointer leads into the current tree; look the tab up again after a change.
  const fw::accessibility::Node* tab(std::string_view name) {
    for (const auto& node : tree().nodes)
      if (node.role == Role::Tab && node.name == name) return &node;
    return nullptr;
  }
  // Presses the control named `name` where assistive technology sees it.
  void press(std::string_view name) {
    const auto* node = node_named(name);
    // A fatal assertion leaves this helper but not the calling test, which carries on with its
    // next line.
    ASSERT_NE(node, nullptr) << name;
    // The bounds are copied before the click, because the tree may change once it lands. The press
    // goes to the centre: a node at (100, 40) sized 60 by 20 is hit at (130, 50).
    const auto b = node->bounds;
    f.win.click({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    settle();
  }
  void click_tab(std::string_view name) {
    const auto* node = tab(name);
    ASSERT_NE(node, nullptr) << name;
    const auto b = node->bounds;
    f.win.click({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    settle();
  }
  ReaderSettings settings() {
    return with(*shown_reader,
                [](Reader& r, fw::Context<Reader>& cx) { return r.settings.get_untracked(cx); });
  }
  // The result follows the order of this label list, not of the screen, so comparing it checks
  // which rows are present and not how they are arranged.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const char* label :
         {"Layout", "Pages per view", "Pairing", "Direction", "Page size", "Zoom", "Color mode"})
      if (shows_text(label)) out.push_back(label);
    return out;
  }
};

TEST_F(DisplayPopover, RowsFollowTheModeAndSpread) {
  open();
  // "Pairing" is absent because the reader starts with a single-page spread.
  EXPECT_EQ(rows(), (std::vector<std::string>{"Layout", "Pages per view", "Direction",
                                              "Page size", "Zoom", "Color mode"}));
  set([](ReaderSettings& s) { s.mode = ReaderMode::Vertical; });
  EXPECT_EQ(rows(), (std::vector<std::string>{"Layout", "Page size", "Zoom", "Color mode"}));
  EXPECT_TRUE(has("display-all-settings"));
}

TEST_F(DisplayPopover, TwoPagesPairsAutomaticallyAndOnePageGoesSingle) {
  open();
  click_tab("Two pages");
  EXPECT_EQ(settings().spread, SpreadMode::Auto);
  // Fatal, because the next line dereferences the tab.
  ASSERT_NE(tab("Automatic"), nullptr);
  EXPECT_TRUE(tab("Automatic")->properties.selected);

  set([](ReaderSettings& s) { s.spread = SpreadMode::DoubleOffset; });
  // Both strips read the same spread: DoubleOffset is the third pairing, and being anything but
  // Single it also selects "Two pages".
  EXPECT_TRUE(tab("Cover alone")->properties.selected);
  EXPECT_TRUE(tab("Two pages")->properties.selected);
  click_tab("One page");
  EXPECT_EQ(settings().spread, SpreadMode::Single);
  EXPECT_EQ(tab("Automatic"), nullptr);
}

TEST(PagesPerView, ChoosingWhatIsShownChangesNothing) {
  struct Case {
    SpreadMode before;
    bool two;
    SpreadMode after;
  };
  // Where `two` agrees with `before`, the spread is kept, including its pairing. Going to one page
  // drops the pairing: DoubleOffset becomes Single, and a later return to two pages would give
  // Auto.
  for (const Case& c : std::vector<Case>{{SpreadMode::Single, true, SpreadMode::Auto},
                                         {SpreadMode::Double, true, SpreadMode::Double},
                                         {SpreadMode::DoubleOffset, true, SpreadMode::DoubleOffset},
                                         {SpreadMode::DoubleOffset, false, SpreadMode::Single},
                                         {SpreadMode::Single, false, SpreadMode::Single}}) {
    ReaderSettings s;
    s.spread = c.before;
    reader::choose_pages_per_view(s, c.two);
    EXPECT_EQ(s.spread, c.after);
  }
}

TEST_F(DisplayPopover, ZoomButtonsStepAndResetNamesTheZoom) {
  open();
  ASSERT_NE(node_named("Zoom 100%, reset"), nullptr);
  press("Zoom in");
  EXPECT_NE(node_named("Zoom 125%, reset"), nullptr);
  EXPECT_TRUE(shows_text("125%"));
  press("Zoom 125%, reset");
  EXPECT_NE(node_named("Zoom 100%, reset"), nullptr);
  press("Zoom 100%, reset");  // at 1.0 nothing moves
  EXPECT_FLOAT_EQ(with(*shown_reader, [](Reader& r, auto&) { return r.zoom.zoom; }), 1.0f);
  // Steps are not symmetric around 100%: one step in reached 125%, while one step out reaches 90%.
  press("Zoom out");
  EXPECT_NE(node_named("Zoom 90%, reset"), nullptr);
  EXPECT_EQ(reader::zoom_text(0.67f), "67%");
}

// The zoom steps hand the keys back to the reader; the reset leaves the focus where it was.
TEST_F(DisplayPopover, OnlyTheZoomStepsGiveTheFocusBackToTheReader) {
  open();
  // The cases build on one another: the second finds its button by the 125% that the first press
  // produced, and the third starts from the reset zoom.
  const std::pair<const char*, bool> cases[] = {
      {"Zoom in", true}, {"Zoom 125%, reset", false}, {"Zoom out", true}};
  for (const auto& [name, to_root] : cases) {
    SCOPED_TRACE(name);
    // A new handle takes the focus before each press, so a reader found focused afterwards got it
    // from that press and not from the previous case.
    auto elsewhere = f.t.update([](fw::App&) { return fw::FocusHandle(); });
    f.t.update([&](fw::App&) { f.win.window().focus(elsewhere); });
    press(name);
    EXPECT_EQ(with(*shown_reader, [&](Reader& r, fw::Context<Reader>&) {
                return r.focus.is_focused(f.win.window());
              }),
              to_root);
  }
}

TEST_F(DisplayPopover, FitSelectShowsTheCurrentFit) {
  open();
  const auto* fit = node_named("Page size");
  ASSERT_NE(fit, nullptr);
  EXPECT_NE(fw::accessibility::joined_text(tree(), *fit).find("Fit screen"), std::string::npos);
  set([](ReaderSettings& s) { s.fit = velpra::settings::PageFit::Original; });
  // Looked up again, since the earlier node belongs to the tree from before the change.
  fit = node_named("Page size");
  EXPECT_NE(fw::accessibility::joined_text(tree(), *fit).find("Original size"), std::string::npos);
}

// The icons the fit select and the popover's trigger lead with follow the choices.
TEST_F(DisplayPopover, TheFitAndTheTriggerShowTheIconOfTheirChoice) {
  // Icon names have to be registered before the popover is drawn, or there would be no drawings to
  // compare.
  f.t.update([](fw::App& app) {
    EXPECT_TRUE(
        vorl::components::register_icon_collection(app, ui::assets::app_icon_collection()));
  });
  open();
  // Returns the first drawing in paint order whose origin lies inside the element, so the check
  // depends on the leading icon being painted before any other icon in the box.
  auto icon_in = [&](const char* id) {
    const auto box = f.win.find(fw::ElementId(id));
    EXPECT_TRUE(box) << id;
    for (const auto& p : f.win.window().scene().primitives) {
      const auto* svg = std::get_if<fw::PaintSvg>(&p.kind);
      if (svg && box && box->contains(svg->bounds.origin)) return svg->document;
    }
    return fw::SvgDocument();
  };
  // An unknown name fails the expectation here, so two empty documents cannot pass for a match.
  auto icon = [&](const char* name) {
    const auto found =
        f.t.update([&](fw::App& app) { return vorl::components::lookup_icon_svg(app, name); });
    EXPECT_TRUE(found) << name;
    return found ? *found : fw::SvgDocument();
  };
  struct Case {
    velpra::settings::PageFit fit;
    ReaderMode mode;
    const char* fit_icon;
    const char* mode_icon;
  };
  const Case cases[] = {
      {velpra::settings::PageFit::LimitAll, ReaderMode::Paged, "i-lucide-maximize",
       "i-lucide-book-open"},
      {velpra::settings::PageFit::Original, ReaderMode::Vertical, "i-lucide-scan",
       "i-lucide-rows-3"},
      {velpra::settings::PageFit::LimitWidth, ReaderMode::Webtoon, "i-lucide-move-horizontal",
       "i-lucide-scroll-text"},
  };
  for (const Case& c : cases) {
    set([&](ReaderSettings& s) {
      s.fit = c.fit;
      s.mode = c.mode;
    });
    EXPECT_EQ(icon_in("display-fit"), icon(c.fit_icon)) << c.fit_icon;
    EXPECT_EQ(icon_in("reader-display-trigger"), icon(c.mode_icon)) << c.mode_icon;
  }
}

TEST_F(DisplayPopover, AllReaderSettingsClosesThePopoverFirst) {
  open();
  press("All reader settings");
  // Both signals are read before the clock moves: they change with the press itself, while the
  // content stays until its exit motion is over.
  const auto flags = with(*shown_reader, [](Reader& r, fw::Context<Reader>& cx) {
    return std::pair(r.display_menu_open.get_untracked(cx), r.settings_open.get_untracked(cx));
  });
  EXPECT_FALSE(flags.first);
  EXPECT_TRUE(flags.second);
  f.win.advance_clock(std::chrono::milliseconds(400));  // gone once it has moved out
  settle();
  EXPECT_FALSE(has("reader-display-content"));
}

TEST_F(DisplayPopover, LeavingTheWebtoonLayoutKeepsThePage) {
  open("/read?source=mangadex&manga=m1&chapter=c1&page=9");
  set([](ReaderSettings& s) { s.mode = ReaderMode::Webtoon; });
  click_tab("Paged");
  EXPECT_EQ(settings().mode, ReaderMode::Paged);
  // The location counts pages from 1 and current_page counts from 0, so page=9 is held as 8. The
  // layout is left by a real tab click, so the reader's own change handling is what has to keep
  // the page.
  EXPECT_EQ(with(*shown_reader, [](Reader& r, auto&) { return r.current_page; }), 8u);
}

}  // namespace
}  // namespace velpra::ui::testing
