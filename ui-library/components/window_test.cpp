/*
 * Checks the window frame and title bar against a fake platform window, by what they draw and by
 * the request strings they send it. `FrameFixture` opens a window whose root runs a shared
 * `Build`; a test changes captured settings or the native state, draws again, and reads the
 * requests, bounds, styles, hitboxes or scene. These readings describe the last drawn frame, so a
 * change made without a draw does not show in them. Pointer input goes in through the fake window
 * as separate down, move and up events, and its effect is read from the requests or from a
 * counter.
 */
#include "ui-library/components/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/scene/scene.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/view.h"
#include "framework/window/window_host.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

using Build = std::function<fw::AnyElement(fw::Window&, fw::App&)>;

// Holds the function by shared pointer and calls it at each render, so replacing what `build`
// points to takes effect at the next draw. The function must not be empty by then.
struct Root {
  std::shared_ptr<Build> build;
  fw::AnyElement render(fw::Window& window, fw::Context<Root>& cx) {
    return (*build)(window, cx.app());
  }
};

// A fake window whose root is what `build` gives; the test may replace `build` and redraw.
struct FrameFixture {
  // Declared first because `platform` is initialised from `t.app()`; members are built in this
  // order and destroyed in reverse.
  fw::TestApp t;
  std::shared_ptr<fw::testing::FakeWindowPlatform> platform =
      fw::testing::install_fake_windows(t.app());
  std::shared_ptr<Build> build = std::make_shared<Build>();
  fw::WindowHandle handle;
  fw::testing::FakePlatformWindow* native = nullptr;

  // The default 1180 × 760 size is what the fixed coordinates in the tests below are worked out
  // from.
  explicit FrameFixture(Build b, fw::Size size = {1180, 760}) {
    *build = std::move(b);
    // The theme goes in before the window opens, since the components take their colours from it.
    t.update([](fw::App& app) { theme::apply_theme(app); });
    fw::WindowOpenOptions options;
    options.bounds = fw::Bounds{{0, 0}, size};
    handle = *fw::open_window(t.app(), options, [this](fw::Window&, fw::App& app) {
      return fw::AnyView(app.new_entity<Root>(Root{build}));
    });
    native = platform->last();
    // Recording is switched on before the refresh, so that `style` has something to read from the
    // constructor's frame on.
    with([](fw::Window& w) { w.set_recording_styles(true); });
    native->refresh();
  }
  // Runs `f` on the open window and hands back its result. `value()` fails once the window is
  // gone, and so do the helpers built on this one.
  template <class F>
  std::invoke_result_t<F&, fw::Window&> with(F&& f) {
    return fw::update_window(t.app(), handle,
                             [&](fw::Window& w, fw::PlatformWindow&, fw::App&) { return f(w); })
        .value();
  }
  // Draws again (every view renders) and returns the requests that frame made.
  std::vector<std::string> redraw() {
    // The request log only grows, so its length beforehand marks where this frame's requests
    // start.
    const auto before = native->requests().size();
    with([](fw::Window& w) { w.refresh(); });
    native->refresh();
    return {native->requests().begin() + static_cast<std::ptrdiff_t>(before),
            native->requests().end()};
  }
  // Matches the last part of the element's path and returns the first such element in the drawn
  // list, or none when it was not drawn. With a repeated id the later ones are not seen.
  std::optional<fw::Bounds> find(std::string_view id) {
    return with([&](fw::Window& w) -> std::optional<fw::Bounds> {
      for (const auto& [gid, bounds] : w.drawn_elements()) {
        if (!gid.path.empty() && gid.path.back() == fw::ElementId(std::string(id))) return bounds;
      }
      return std::nullopt;
    });
  }
  // The same lookup as `find`, but returning the recorded style, so it depends on recording being
  // on.
  std::optional<fw::Style> style(std::string_view id) {
    return with([&](fw::Window& w) -> std::optional<fw::Style> {
      for (const auto& [gid, bounds] : w.drawn_elements()) {
        if (!gid.path.empty() && gid.path.back() == fw::ElementId(std::string(id))) {
          return w.element_style(gid);
        }
      }
      return std::nullopt;
    });
  }
  // Throws when the element was not drawn, which ends the test instead of sending a click to a
  // made-up place.
  fw::Point centre(std::string_view id) {
    auto b = find(id).value();
    return {b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
  }
  // The resize handles drawn: hitboxes that show a resize cursor.
  std::vector<fw::Bounds> handles() {
    // Leaves out hitboxes with no cursor, the arrow or the pointing hand, so ordinary content and
    // buttons are not counted as handles.
    return with([](fw::Window& w) {
      std::vector<fw::Bounds> out;
      for (const auto& h : w.hitboxes()) {
        if (h.cursor && *h.cursor != fw::Cursor::Arrow && *h.cursor != fw::Cursor::PointingHand) {
          out.push_back(h.bounds);
        }
      }
      return out;
    });
  }
  std::size_t shadows() {
    return with([](fw::Window& w) {
      return static_cast<std::size_t>(
          std::count_if(w.scene().primitives.begin(), w.scene().primitives.end(),
                        [](const auto& p) { return std::holds_alternative<fw::PaintShadow>(p.kind); }));
    });
  }
  // Reports the pointer's position before the button goes down, so the window knows what lies
  // under it. `clicks` is the platform's click count, 2 for the second press of a double click. No
  // release is sent; the caller does that where it matters.
  void press(fw::Point at, int clicks = 1, fw::MouseButton button = fw::MouseButton::Left) {
    native->report_pointer(at);
    native->report_input(fw::MouseDownEvent{button, at, {}, clicks});
  }
  void release(fw::Point at) { native->report_input(fw::MouseUpEvent{fw::MouseButton::Left, at, {}, 1}); }
  void move(fw::Point at) {
    native->report_pointer(at);
    native->report_input(fw::MouseMoveEvent{at, {}, {}});
  }
};

// `Build` has to be copyable, so the settings live behind a shared pointer. Rendering consumes a
// `WindowFrame`, so each draw makes a new one and copies just the pass-through, corners and
// background; children and style given in `settings` are not carried over. An empty `inside` gives
// a frame without content.
Build framed(std::function<fw::AnyElement(fw::Window&, fw::App&)> inside = {},
             WindowFrame settings = {}) {
  auto shared = std::make_shared<WindowFrame>(std::move(settings));
  return [inside, shared](fw::Window& w, fw::App& app) {
    WindowFrame frame;
    frame.pointer_passthrough = shared->pointer_passthrough;
    frame.corners = shared->corners;
    frame.background = shared->background;
    if (inside) frame.children.push_back(inside(w, app));
    return std::move(frame).render(w, app);
  };
}

// `make` runs at every draw, so a test can change a captured value and see the new bar after
// `redraw`.
Build with_bar(std::function<TitleBar()> make) {
  return framed([make](fw::Window& w, fw::App& app) { return make().render(w, app); });
}

// Two opaque pixels: 2 × 1 × 4 = 8 bytes of 255. The uneven size makes the icon easy to recognise
// in the request, as "set icon 2x1".
std::shared_ptr<const fw::RenderImage> tiny_icon() {
  auto image = std::make_shared<fw::RenderImage>();
  image->width = 2;
  image->height = 1;
  image->frames.push_back(fw::ImageFrame{std::vector<std::uint8_t>(8, 255), {}});
  return image;
}

TEST(WindowFrame, SendsEachSettingOnceAndAgainOnlyWhenItChanges) {
  auto settings = std::make_shared<WindowFrame>();
  // Reads `settings` afresh at each draw, so the assignments further down act like an app changing
  // its mind between frames.
  FrameFixture f([settings](fw::Window& w, fw::App& app) {
    WindowFrame frame;
    frame.background = settings->background;
    frame.pointer_passthrough = settings->pointer_passthrough;
    return std::move(frame).render(w, app);
  });
  // The whole list is compared, order included, so an extra or repeated request on the first frame
  // fails too. The inset is 10 because the fake window starts out translucent and untiled.
  const std::vector<std::string> first = {"set client inset 10", "set background opaque",
                                          "set input region everywhere"};
  EXPECT_EQ(f.native->requests(), first);
  EXPECT_TRUE(f.redraw().empty());  // nothing changed, nothing sent
  auto wants_frame = [&] { return f.with([](fw::Window& w) { return w.needs_draw(); }); };
  EXPECT_FALSE(wants_frame());

  // Installing the icon pushes nothing by itself; the frame notices it the next time it renders.
  f.t.update([](fw::App& app) { app.set_global(AppIcon{{}, tiny_icon()}); });
  EXPECT_EQ(f.redraw(), std::vector<std::string>{"set icon 2x1"});
  EXPECT_TRUE(wants_frame());  // a new icon asks for another frame
  EXPECT_TRUE(f.redraw().empty());  // pushed once
  EXPECT_FALSE(wants_frame());

  settings->background = WindowBackground::Mica;
  // Comparing the full list also proves that the inset, icon and input region are not sent again
  // along with the changed background.
  EXPECT_EQ(f.redraw(), std::vector<std::string>{"set background mica"});
  settings->pointer_passthrough = PointerPassthrough::All;
  EXPECT_EQ(f.redraw(), std::vector<std::string>{"set input region"});  // nowhere
  EXPECT_TRUE(f.redraw().empty());
  // No material shows through here: the content stays the opaque surface.
  EXPECT_EQ(f.style("vorlui-window-frame").value().layout.padding.top, fw::px(10));
}

TEST(WindowFrame, HitboxPassThroughSendsTheUnionOfHitboxesEveryFrame) {
  FrameFixture f(framed(
      [](fw::Window&, fw::App&) {
        // Positions are relative to the content, which starts 10 px of inset plus 1 px of border
        // into the window: left 100 becomes 111 and top 40 becomes 51.
        auto hit = [](const char* id, float left) {
          return fw::AnyElement(fw::div().id(id).absolute().top(fw::px(40)).left(fw::px(left))
                                    .size(fw::px(20)).cursor(fw::Cursor::PointingHand));
        };
        return fw::AnyElement(fw::div()
                                  .size_full()
                                  .child(hit("a", 100))
                                  .child(hit("b", 200))
                                  // Clipped away entirely: leaves nothing.
                                  .child(fw::AnyElement(fw::div().w(fw::px(0)).h(fw::px(0))
                                                            .cursor(fw::Cursor::PointingHand))));
      },
      WindowFrame{.pointer_passthrough = PointerPassthrough::Hitboxes}));
  auto regions = [&](const std::vector<std::string>& requests) {
    // The prefix also matches "set input region everywhere", so a wrong kind of region is counted
    // here and then caught by the checks on its rectangles.
    return std::count_if(requests.begin(), requests.end(),
                         [](const std::string& r) { return r.starts_with("set input region"); });
  };
  EXPECT_EQ(regions(f.native->requests()), 1);
  const auto again = f.redraw();
  ASSERT_EQ(regions(again), 1);  // every frame
  // Also pins the order: the region is the last request of the frame.
  const std::string& region = again.back();
  EXPECT_NE(region.find(" 111,51 20x20"), std::string::npos) << region;  // inside the 10 px inset + border
  EXPECT_NE(region.find(" 211,51 20x20"), std::string::npos) << region;
  EXPECT_EQ(region.find("0x0"), std::string::npos) << region;
  // Each rectangle once, though the handles and content overlap in places.
  std::vector<std::string> parts;
  // The prefix "set input region" is 16 characters long, so the search starts at the space before
  // the first rectangle. Each rectangle reads " x,y wxh" with two spaces, so the cut comes at the
  // third: " 111,51 20x20 211,51 20x20" gives " 111,51 20x20" first. The last one runs to the end
  // of the string.
  for (std::size_t at = region.find(' ', 16); at != std::string::npos;) {
    const auto next = region.find(' ', region.find(' ', at + 1) + 1);
    parts.push_back(region.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  // Sorting puts equal rectangles side by side, which is what `adjacent_find` needs to spot a
  // repeat.
  std::sort(parts.begin(), parts.end());
  EXPECT_EQ(std::adjacent_find(parts.begin(), parts.end()), parts.end()) << region;
}

TEST(WindowFrame, HandlesBorderAndShadowFollowTheWindow) {
  FrameFixture f(framed());
  // Translucent and untiled: the inset, eight handles in the margin, a shadow, round corners.
  auto handles = f.handles();
  EXPECT_EQ(handles.size(), 8u);
  EXPECT_EQ(f.shadows(), 1u);

  // A maximised window has no margin to draw in, so handles and shadow both go.
  f.native->maximize();
  f.redraw();
  EXPECT_TRUE(f.handles().empty());
  EXPECT_EQ(f.shadows(), 0u);
  // `zoom` toggles, so it undoes the maximise above; the tiling checks need a windowed state.
  f.native->zoom();  // back to windowed

  f.native->set_tiling({.left = true});
  f.redraw();
  // The tiled edge loses its own handle and both corners touching it, 8 - 3 = 5. The padding below
  // follows the same rule: gone on the left, still 10 on the right.
  EXPECT_EQ(f.handles().size(), 5u);  // no Left, TopLeft or BottomLeft
  EXPECT_EQ(f.shadows(), 0u);
  auto outer = f.style("vorlui-window-frame").value();
  EXPECT_EQ(outer.layout.padding.left, fw::px(0));
  EXPECT_EQ(outer.layout.padding.right, fw::px(10));

  // Nothing composites: no margin, square corners, no shadow, the handles over the content's edge.
  f.native->set_tiling({});
  f.native->set_translucent(false);
  // Turning translucency off changes the inset from 10 to 0, and that is the only setting sent.
  EXPECT_EQ(f.redraw(), std::vector<std::string>{"set client inset 0"});
  handles = f.handles();
  ASSERT_EQ(handles.size(), 8u);
  EXPECT_EQ(f.shadows(), 0u);
  EXPECT_EQ(f.style("vorlui-window-frame").value().layout.padding.top, fw::px(0));
  // Without a margin the top-left handle has to start at the window's very corner, over the
  // content.
  EXPECT_TRUE(std::any_of(handles.begin(), handles.end(),
                          [](const fw::Bounds& b) { return b.origin.x == 0 && b.origin.y == 0; }));

  // A window that cannot resize shows none.
  f.native->set_resizable(false);
  f.redraw();
  EXPECT_TRUE(f.handles().empty());
}

TEST(WindowFrame, AHandleStartsAResizeFromItsEdge) {
  FrameFixture f(framed());
  // In the 1180 × 760 window this point is 5 px from both the right and the bottom edge, inside
  // the 10 px margin. The next press, at (590, 3), is mid-way along the top margin.
  f.press({1175, 755});  // the bottom-right corner, in the margin
  EXPECT_EQ(f.native->requests().back(), "start resize bottom-right");
  f.press({590, 3});
  EXPECT_EQ(f.native->requests().back(), "start resize top");
}

TEST(TitleBar, CaptionBarMarksItsAreasAndShowsOnlyTheAllowedButtons) {
  // Only Close is allowed here, so the other two must be missing from the drawn elements and not
  // merely disabled.
  FrameFixture f(with_bar([] {
    TitleBar bar;
    bar.title = "Reader";
    bar.allowed_buttons = {WindowButton::Close};
    return bar;
  }));
  EXPECT_TRUE(f.find("Close"));
  EXPECT_FALSE(f.find("Minimize"));
  EXPECT_FALSE(f.find("Maximize"));
  // No button group is drawn on the left in this layout, so the bar keeps its ordinary left
  // padding.
  EXPECT_FALSE(f.find("window-controls-left"));
  EXPECT_EQ(f.style("titlebar").value().layout.padding.left, fw::rems(0.75f));
  const auto close = f.find("Close").value();
  EXPECT_EQ(close.size.width, 46);
  // The right edge is 1180 - 10 - 1 = 1169, so the 46 px button starts at 1123.
  EXPECT_EQ(close.origin.x + close.size.width, 1180 - 10 - 1);  // on the right, inside the border
  auto area = [&](fw::Point at) {
    return f.with([&](fw::Window& w) { return w.window_control_area_at(at); });
  };
  // A caption bar marks areas for the window to act on: the button's centre answers as Close and
  // the title as Drag.
  EXPECT_EQ(area(f.centre("Close")), fw::WindowControlArea::Close);
  EXPECT_EQ(area(f.centre("title")), fw::WindowControlArea::Drag);
}

TEST(TitleBar, MaximisedWindowsShowRestoreAndButtonsAreNamedForAssistiveTechnology) {
  FrameFixture f(with_bar([] { return TitleBar{}; }));
  auto names = [&] {
    std::vector<std::string> out;
    // Collects the names in tree order, so the comparisons check the buttons' order as well as
    // their names.
    for (const auto& n : f.native->accessibility_tree().nodes) {
      if (n.role == fw::accessibility::Role::Button) out.push_back(n.name);
    }
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Minimize", "Maximize", "Close"}));
  f.native->maximize();
  f.redraw();
  EXPECT_EQ(names(), (std::vector<std::string>{"Minimize", "Restore", "Close"}));
  EXPECT_EQ(caption_glyph(WindowButton::Maximize, true), U'\uE923');
  EXPECT_EQ(caption_glyph(WindowButton::Maximize, false), U'\uE922');
  EXPECT_EQ(caption_glyph(WindowButton::Minimize, false), U'\uE921');
  EXPECT_EQ(caption_glyph(WindowButton::Close, false), U'\uE8BB');
  for (char32_t glyph : {U'\uE921', U'\uE922', U'\uE923', U'\uE8BB'}) {
    // A 10 px glyph centred in a box 46 px wide spans (46 - 10) / 2 = 18 to 28, the limits checked
    // below.
    auto path = caption_glyph_path(glyph, {{0, 0}, {46, 32}});
    ASSERT_TRUE(path);
    const auto box = fw::path_bounds(*path);
    EXPECT_GE(box.origin.x, 18);
    EXPECT_LE(box.origin.x + box.size.width, 28);
  }
  EXPECT_FALSE(caption_glyph_path(U'a', {{0, 0}, {46, 32}}));

  // Assistive technology presses the button as the pointer would.
  const auto* restore = [&]() -> const fw::accessibility::Node* {
    // Searches the tree of the maximised frame; the node's key is what the press below is
    // addressed to.
    for (const auto& n : f.native->accessibility_tree().nodes) {
      if (n.name == "Restore") return &n;
    }
    return nullptr;
  }();
  ASSERT_NE(restore, nullptr);
  EXPECT_TRUE(f.native->report_accessibility_action(
      restore->key, fw::accessibility::Action{fw::accessibility::Action::Kind::Press}));
  // Restore and maximise are one request, "zoom", which switches between the two states.
  EXPECT_EQ(f.native->requests().back(), "zoom");
}

TEST(TitleBar, RoundBarMovesAndZoomsUnlessInertOrFixedInSize) {
  auto inert = std::make_shared<bool>(false);
  auto closed = std::make_shared<int>(0);
  // Both values are shared with the test: `inert` is read at each draw, and `closed` counts the
  // calls to `on_close`.
  FrameFixture f(with_bar([inert, closed] {
    TitleBar bar;
    bar.controls_style = ControlsStyle::Round;
    bar.inert = *inert;
    bar.title = "Reader";
    bar.on_close = std::make_shared<const std::function<void(fw::Window&, fw::App&)>>(
        [closed](fw::Window&, fw::App&) { ++*closed; });
    return bar;
  }));
  const fw::Point on_bar = f.centre("title");
  f.press(on_bar);
  // The press alone does not start a move; the pointer then has to travel, here by 5 px, with the
  // button still down.
  f.move({on_bar.x + 5, on_bar.y});
  EXPECT_EQ(f.native->requests().back(), "start move");
  // Ends the drag, so that the presses after it count as clicks.
  f.release(on_bar);
  f.press(on_bar);
  f.release(on_bar);
  // The zoom comes on the second press of the double click, before any release.
  f.press(on_bar, 2);
  EXPECT_EQ(f.native->requests().back(), "zoom");
  // Toggles the window back to its windowed state before the next checks.
  f.native->zoom();

  f.native->set_resizable(false);
  // Compares the number of requests rather than the last one, since "zoom" from earlier may still
  // be at the end of the log.
  const auto before = f.native->requests().size();
  f.press(on_bar, 2);
  EXPECT_EQ(f.native->requests().size(), before);  // a fixed-size window does not zoom

  f.native->set_resizable(true);
  // Lets go of the button still held from the double click before pressing somewhere else.
  f.release(on_bar);
  const fw::Point close = f.centre("Close");
  f.native->report_pointer(close);
  // A press and release on the same spot make one click, which reaches `on_close` in place of
  // asking the window to close.
  f.native->report_input(fw::MouseDownEvent{fw::MouseButton::Left, close, {}, 1});
  f.native->report_input(fw::MouseUpEvent{fw::MouseButton::Left, close, {}, 1});
  EXPECT_EQ(*closed, 1);

  *inert = true;
  // The running bar still has its old handlers until it is drawn again. `quiet` is taken after
  // that draw, so requests made by the draw itself do not count.
  f.redraw();
  const auto quiet = f.native->requests().size();
  // Repeats the drag and the double click that worked above, then clicks Minimize; none of them
  // may add a request.
  f.press(on_bar);
  f.move({on_bar.x + 5, on_bar.y});
  f.release(on_bar);
  f.press(on_bar, 2);
  f.release(on_bar);
  const fw::Point minimise = f.centre("Minimize");
  f.press(minimise);
  f.release(minimise);
  EXPECT_EQ(f.native->requests().size(), quiet);
  EXPECT_EQ(*closed, 1);
}

TEST(TitleBar, ARoundMaximiseButtonShowsTheRestoreIconOnceMaximised) {
  FrameFixture f(with_bar([] {
    TitleBar bar;
    bar.controls_style = ControlsStyle::Round;
    return bar;
  }));
  // The icons are installed after the constructor's frame, hence the extra `redraw` before the
  // first check.
  f.t.update([](fw::App& app) { install_builtin_icons(app); });
  auto drawn = [&](const char* name) {
    // Compares the SVG text of the named icon with every SVG painted in the scene. A missing icon
    // is reported by name and counts as not drawn, because `want` is tested before its text is
    // read.
    const SharedSvg want = f.t.update([&](fw::App& app) { return lookup_icon_svg(app, name); });
    EXPECT_TRUE(want) << name;
    const fw::Scene scene = f.with([](fw::Window& w) { return w.scene(); });
    return want && std::ranges::any_of(scene.primitives, [&](const fw::Primitive& p) {
             const auto* svg = std::get_if<fw::PaintSvg>(&p.kind);
             return svg && svg->document.text() == want->text();
           });
  };
  f.redraw();
  EXPECT_TRUE(drawn("i-lucide-square"));
  // Checking that the other icon is absent shows that the two are swapped, not drawn together.
  EXPECT_FALSE(drawn("i-lucide-copy"));
  f.native->maximize();
  f.redraw();
  EXPECT_TRUE(drawn("i-lucide-copy"));
  EXPECT_FALSE(drawn("i-lucide-square"));
}

TEST(TitleBar, InertCaptionBarMarksNoAreasAndTitleColoursFollowActivation) {
  auto inert = std::make_shared<bool>(true);
  FrameFixture f(with_bar([inert] {
    TitleBar bar;
    bar.title = "Reader";
    bar.inert = *inert;
    return bar;
  }));
  auto area = [&](fw::Point at) {
    return f.with([&](fw::Window& w) { return w.window_control_area_at(at); });
  };
  // An inert bar leaves its title and buttons without an area, so the window has nothing to act on
  // there.
  EXPECT_EQ(area(f.centre("title")), std::nullopt);
  EXPECT_EQ(area(f.centre("Close")), std::nullopt);
  const auto& theme = theme::current_resolved_theme(f.t.app());
  EXPECT_EQ(f.style("title").value().text.color, std::optional(theme.text_strong));
  // The views are not told to refresh here, unlike in `redraw`; the report of lost activation has
  // to be enough to give the title its faint colour.
  f.native->report_active(false);
  f.native->refresh();
  EXPECT_EQ(f.style("title").value().text.color, std::optional(theme.text_faint));
}

TEST(TitleBar, RoundButtonsFollowTheDesktopLayoutAndCloseAsksTheCloseHandler) {
  FrameFixture f(with_bar([] {
    TitleBar bar;
    bar.controls_style = ControlsStyle::Round;
    return bar;
  }));
  // Names before the colon go on the left and those after it on the right, so Close is on the left
  // and Minimize on the right. Maximize is in neither list and must not be drawn, although the bar
  // allows it.
  f.native->set_button_layout(fw::parse_window_button_layout("close,appmenu:minimize"));
  f.redraw();
  EXPECT_TRUE(f.find("window-controls-left"));
  EXPECT_LT(f.find("Close")->origin.x, f.find("Minimize")->origin.x);
  EXPECT_FALSE(f.find("Maximize"));
  EXPECT_EQ(f.find("Close")->size.width, 24);

  int asked = 0;
  // Refuses the first request and accepts the second: 1 > 1 is false and keeps the window open, 2
  // > 1 is true and lets it close.
  fw::set_close_handler(f.t.app(), f.handle, [&](fw::App&) { return ++asked > 1; });
  // Worked out once and used for both clicks, as `centre` needs an open window and the refused
  // close moves nothing.
  const fw::Point close = f.centre("Close");
  f.press(close);
  f.release(close);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(f.platform->windows().size(), 1u);  // the handler kept it open
  f.press(close);
  f.release(close);
  EXPECT_EQ(asked, 2);
  // From here on the window is gone, so the test asks the platform and no longer uses the window
  // helpers.
  EXPECT_TRUE(f.platform->windows().empty());
}

TEST(TitleBar, NativeBarKeepsRoomForThePlatformButtonsUnlessFullScreen) {
  FrameFixture f(with_bar([] {
    TitleBar bar;
    bar.controls_style = ControlsStyle::Native;
    bar.title = "Reader";
    return bar;
  }));
  EXPECT_FALSE(f.find("Close"));
  // The bar draws no buttons of its own and leaves 72 px free on the left for the platform's; full
  // screen brings back the ordinary padding on both sides.
  EXPECT_EQ(f.style("titlebar").value().layout.padding.left, fw::px(72));
  EXPECT_EQ(f.style("titlebar").value().layout.padding.right, fw::px(0));
  f.native->toggle_fullscreen();
  f.redraw();
  EXPECT_EQ(f.style("titlebar").value().layout.padding.left, fw::rems(0.75f));
  EXPECT_EQ(f.style("titlebar").value().layout.padding.right, fw::rems(0.75f));
}

TEST(TitleBar, TheAppIconShowsOnceInstalledExceptOnANativeBar) {
  auto look = std::make_shared<ControlsStyle>(ControlsStyle::Caption);
  FrameFixture f(with_bar([look] {
    TitleBar bar;
    bar.show_icon = true;
    bar.controls_style = *look;
    return bar;
  }));
  // Asking for the icon is not enough: with no `AppIcon` installed the bar leaves the element out
  // instead of drawing an empty one.
  EXPECT_FALSE(f.find("app-icon"));  // none installed
  f.t.update([](fw::App& app) { app.set_global(AppIcon{{}, tiny_icon()}); });
  f.redraw();
  const auto icon = f.find("app-icon");
  ASSERT_TRUE(icon);
  // The size is the bar's own, 16 × 16, whatever the shape of the source image, here 2 × 1.
  EXPECT_EQ(icon->size, (fw::Size{16, 16}));
  *look = ControlsStyle::Native;
  // The icon is still installed and `show_icon` still set, so its absence now comes from the
  // native style alone.
  f.redraw();
  EXPECT_FALSE(f.find("app-icon"));
}

}  // namespace
}  // namespace vorl::components
