/*
 * Drives single-line text fields through a test window and checks what a user, a caller and a
 * screen reader get from them: sizes, colours, focus, typed text, accessible properties and the
 * file type's pick. A shared fixture owns the app and the window and calls a test's builder at
 * each render, so a test changes a captured variable, refreshes, and looks at the new frame. Where
 * a test needs the text state itself, it makes one from the fixture's app after the window exists,
 * which means the field is first built without it. Time moves through the window's test clock, and
 * picker answers arrive when the test sends them. Colour checks render the window to an image and
 * compare single pixels with theme colours laid over white.
 */
#include "ui-library/components/input/input.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "framework/accessibility/accessibility.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/testing/fake_bell.h"
#include "framework/testing/fake_clipboard.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/input/edit.h"
#include "ui-library/components/input/file_picker.h"
#include "ui-library/components/input/view.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using fw::testing::TestWindow;

// What `make` builds, at (20, 20) on a white page, on the real text system and the real keymap.
struct InputTestWindow {
  // Declared before the window, so the window is destroyed first and the app outlives it.
  fw::TestApp t;
  // Called at each render of the page. What the callable captures by reference is read anew there,
  // so a changed variable shows after the next frame and must outlive the fixture.
  std::function<Input()> make;
  // False leaves the field out of the page. One frame without it is enough to end the element
  // state kept under its id.
  bool shown = true;
  // Tracked by the page itself, which gives tests a place to move the focus to when the field has
  // to blur.
  fw::FocusHandle outside;
  // Optional because it is built last, in the constructor's body, and because a test can reset it
  // to close the window while the app goes on running.
  std::optional<TestWindow> win;

  // Actions, key bindings, clipboard and bell are in place before the window exists, so the first
  // frame already finds them. The window's callback keeps a pointer to this object, so the fixture
  // has to stay where it was constructed.
  explicit InputTestWindow(std::function<Input()> m) : make(std::move(m)) {
    t.update([](fw::App& app) {
      register_library_actions(app);
      register_text_input_bindings(app);
    });
    // Fakes stand in for the clipboard and the bell, so that editing keys neither touch the
    // desktop's clipboard nor ring.
    use::set_clipboard(t.app(), std::make_shared<fw::testing::FakeClipboard>());
    fw::set_bell(t.app(), std::make_shared<fw::testing::FakeBell>());
    win.emplace(
        t, fw::Size{480, 160},
        [this](fw::Window& w, fw::App& a) -> fw::AnyElement {
          fw::Div page = fw::div()
                             .size_full()
                             .bg(fw::rgba(0xffffffff))
                             .track_focus(outside)
                             .flex()
                             .flex_col()
                             .items_start()
                             .p(fw::px(20));
          if (shown) page.child(make().render(w, a));
          return fw::AnyElement(std::move(page));
        },
        1, fw::testing::bundled_text_system());
  }

  // Matches the last step of a node's id path, so a field is found by its own id whatever encloses
  // it. The pointer leads into the window's current tree: look it up again after a refresh. Null
  // when no node has the id.
  const fw::accessibility::Node* node(const fw::ElementId& id) {
    for (const auto& n : win->window().accessibility_tree().nodes) {
      if (!n.key.id.path.empty() && n.key.id.path.back() == id) return &n;
    }
    return nullptr;
  }
  // Renders the whole window anew for one pixel, so it shows the last drawn frame and not a change
  // still waiting for a draw. A failed render gives -1 in the four channels; input_px_near never
  // matches that with an expected colour, whose alpha is 255.
  std::array<int, 4> pixel(int x, int y) {
    // Kept for the whole process, so the fonts are set up once and not for each pixel read.
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(win->window(), renderer);
    if (!img) return {-1, -1, -1, -1};
    // Four bytes a pixel, rows one after another: in an image 480 wide, pixel (20, 36) starts at
    // (36 × 480 + 20) × 4 = 69200.
    const auto at =
        (static_cast<std::uint32_t>(y) * img->width + static_cast<std::uint32_t>(x)) * 4;
    return {img->pixels[at], img->pixels[at + 1], img->pixels[at + 2], img->pixels[at + 3]};
  }
  // Needs the field under the id "in" in the drawn frame; the result of the search is dereferenced
  // without a check.
  float width() { return win->find("in")->size.width; }
};

// The colour a translucent theme colour takes on the white page, in 8-bit channels. Black at alpha
// 0.5 gives 0 × 0.5 + 0.5 = 0.5, times 255 is 127.5, rounded to 128. The result is opaque, as the
// rendered page is.
std::array<int, 4> input_over_white(fw::Hsla c) {
  const fw::Rgba v = fw::to_rgba(c);
  auto ch = [&](float x) { return static_cast<int>(std::lround((x * v.a + (1 - v.a)) * 255)); };
  return {ch(v.r), ch(v.g), ch(v.b), 255};
}

// Equal within rounding of the marker colours.
bool input_px_near(const std::array<int, 4>& a, const std::array<int, 4>& b) {
  // Alpha is compared like the colour channels. A difference of 2 still passes and 3 does not.
  for (int i = 0; i < 4; ++i) {
    if (std::abs(a[i] - b[i]) > 2) return false;
  }
  return true;
}

// Returns a copy, so the result stays valid when a later edit replaces the state's text.
std::string input_state_text(fw::App& app, const fw::Entity<InputState>& s) {
  return *s.read(app).text;
}

TEST(InputComponent, WidthsFollowSizeIconsAndFileMode) {
  struct Case {
    const char* what;
    std::function<Input(Input)> set;
    float width, height;
  };
  // The text is 14 px at md, so the default width is floor(11.29 × 14) = 158 plus 10 px on both
  // sides, 178. A decoration turns its side's 10 px into 36: 204 with one, 230 with two. The file
  // type multiplies by 20.86 instead: 292 + 20 = 312. A fixed width is taken as it is, fraction
  // included.
  const Case cases[] = {
      {"xs", [](Input i) { return std::move(i).with_size(InputSize::xs); }, 151, 24},
      {"sm", [](Input i) { return std::move(i).with_size(InputSize::sm); }, 155, 28},
      {"md", [](Input i) { return i; }, 178, 32},
      {"lg", [](Input i) { return std::move(i).with_size(InputSize::lg); }, 182, 36},
      {"xl", [](Input i) { return std::move(i).with_size(InputSize::xl); }, 204, 40},
      {"md, leading icon", [](Input i) { return std::move(i).with_icon("i-lucide-search"); }, 204,
       32},
      {"icon moved to the trailing side",
       [](Input i) { return std::move(i).with_icon("i-lucide-search").with_trailing(true); }, 204,
       32},
      {"trailing icon hidden by trailing false",
       [](Input i) { return std::move(i).with_trailing_icon("i-lucide-x").with_trailing(false); },
       178, 32},
      {"loading alone", [](Input i) { return std::move(i).with_loading(true); }, 204, 32},
      {"both sides",
       [](Input i) {
         return std::move(i).with_leading_icon("i-lucide-search").with_trailing_icon("i-lucide-x");
       },
       230, 32},
      {"md, file", [](Input i) { return std::move(i).with_input_type(InputType::file); }, 312, 32},
      {"xs, large text",
       [](Input i) { return std::move(i).with_size(InputSize::xs).with_large_text(true); },
       // floor(11.29 × 14) + 8 + 8
       174, 24},
      {"fixed width", [](Input i) { return std::move(i).with_width(90.5f); }, 90.5f, 32},
  };
  for (const Case& c : cases) {
    // A new app and window for each case, so no element state carries over from the case before.
    InputTestWindow f([&] { return c.set(new_input("in")); });
    EXPECT_FLOAT_EQ(f.width(), c.width) << c.what;
    EXPECT_FLOAT_EQ(f.win->find("in")->size.height, c.height) << c.what;
  }
  // Large text changes the font and leaves the frame's height alone: the xs case above is still 24
  // px high with 14 px text.
  const InputMetrics xs = input_metrics(InputSize::xs, true);
  EXPECT_EQ(xs.font_size, 14);
  EXPECT_EQ(xs.line_height, 16);
  EXPECT_EQ(input_metrics(InputSize::lg, true).font_size, 16);
}

TEST(InputComponent, TheSpinnerTakesTheSideTheIconsLeave) {
  struct Case {
    const char* what;
    std::function<Input(Input)> set;
    bool leading_spins, trailing_spins;
  };
  // The spinner goes to the leading side unless the field is trailing and has no leading icon. In
  // the third case the leading icon gives way to the spinner although trailing is set, and the
  // trailing icon stays an icon.
  const Case cases[] = {
      {"loading alone", [](Input i) { return std::move(i).with_loading(true); }, true, false},
      {"loading, trailing",
       [](Input i) { return std::move(i).with_loading(true).with_trailing(true); }, false, true},
      {"loading with both icons, trailing",
       [](Input i) {
         return std::move(i)
             .with_loading(true)
             .with_leading_icon("i-lucide-search")
             .with_trailing_icon("i-lucide-x")
             .with_trailing(true);
       },
       true, false},
      {"not loading", [](Input i) { return std::move(i).with_icon("i-lucide-search"); }, false,
       false},
  };
  for (const Case& c : cases) {
    InputTestWindow f([&] { return c.set(new_input("in")); });
    const fw::Bounds frame = *f.win->find("in");
    // The ids of the spinning elements are made from the field's id and exist while that side
    // spins, so finding one tells which side the spinner took.
    const auto lead = f.win->find(fw::child_id("in", "leading-spin"));
    const auto trail = f.win->find(fw::child_id("in", "trailing-spin"));
    EXPECT_EQ(lead.has_value(), c.leading_spins) << c.what;
    EXPECT_EQ(trail.has_value(), c.trailing_spins) << c.what;
    // The icon begins at the horizontal padding from the frame's outer edge.
    if (lead) { EXPECT_FLOAT_EQ(lead->origin.x - frame.origin.x, 10) << c.what; }
    if (trail) {
      EXPECT_FLOAT_EQ(frame.origin.x + frame.size.width - (trail->origin.x + trail->size.width), 10)
          << c.what;
    }
  }
}

// Start and end follow the layout direction: right to left, the leading box and the start
// padding are on the right.
TEST(InputComponent, SideBoxesFollowTheLayoutDirection) {
  for (const auto dir : {fw::layout::Direction::Ltr, fw::layout::Direction::Rtl}) {
    const bool rtl = dir == fw::layout::Direction::Rtl;
    // The state comes from the fixture's app, so it is empty when the fixture is built and filled
    // in afterwards; the refresh below puts it into the field. It is declared before the fixture
    // because the builder refers to it for as long as the window lives.
    std::optional<fw::Entity<InputState>> state;
    InputTestWindow f([&] {
      return new_input("in", state)
          .with_leading_slot(fw::AnyElement(fw::div().id("lead").w(fw::px(16)).h(fw::px(16))))
          .with_trailing_slot(fw::AnyElement(fw::div().id("trail").w(fw::px(12)).h(fw::px(12))))
          .with_trailing_padding(6)
          .with_frame_padding_start(50);
    });
    state = new_input_state_with_str(f.t.app());
    f.win->window().set_layout_direction(dir);
    f.win->refresh();
    const fw::Bounds frame = *f.win->find("in");
    const fw::Bounds lead = *f.win->find("lead");
    const fw::Bounds trail = *f.win->find("trail");
    const float left = frame.origin.x, right = frame.origin.x + frame.size.width;
    // From the outer edge: the box's padding less 1 px, plus the border.
    const float lead_gap = rtl ? right - (lead.origin.x + lead.size.width) : lead.origin.x - left;
    const float trail_gap =
        rtl ? trail.origin.x - left : right - (trail.origin.x + trail.size.width);
    EXPECT_FLOAT_EQ(lead_gap, 10) << rtl;
    EXPECT_FLOAT_EQ(trail_gap, 6) << rtl;
    // Both boxes span the frame's height, their content centred.
    EXPECT_FLOAT_EQ(lead.origin.y - frame.origin.y, 8) << rtl;
    EXPECT_FLOAT_EQ(trail.origin.y - frame.origin.y, 10) << rtl;
    // The text area starts after the start padding, on the side the direction gives.
    const auto text = state->read(f.t.app()).last_bounds;
    ASSERT_TRUE(text) << rtl;
    if (rtl) {
      EXPECT_FLOAT_EQ(right - (text->origin.x + text->size.width), 50) << rtl;
      EXPECT_FLOAT_EQ(text->origin.x - left, 36) << rtl;
    } else {
      EXPECT_FLOAT_EQ(text->origin.x - left, 50) << rtl;
      EXPECT_FLOAT_EQ(right - (text->origin.x + text->size.width), 36) << rtl;
    }
  }
}

TEST(InputComponent, TypingThroughTheKeymapAndTheNumberFilter) {
  std::optional<fw::Entity<InputState>> state;
  int changes = 0;
  // Captured by reference, so the same field and state turn from text to number halfway through
  // the test.
  InputType type = InputType::text;
  InputTestWindow f([&] {
    return new_input("in", state)
        .with_input_type(type)
        .with_on_change([&](const SharedText&, fw::Window&, fw::App&) { ++changes; });
  });
  state = new_input_state_with_str(f.t.app());
  f.win->refresh();
  f.win->click(f.win->center_of("in"));
  ASSERT_TRUE(state->read(f.t.app()).focus_handle.is_focused(f.win->window()));
  f.win->type_text("h\xC3\xA9llo");
  f.win->keystroke("backspace");
  EXPECT_EQ(input_state_text(f.t.app(), *state), "h\xC3\xA9ll");
  // Five characters typed and one deleted make six calls. The é counts once although it is two
  // bytes.
  EXPECT_EQ(changes, 6);
  EXPECT_EQ(f.node("in")->properties.value, "h\xC3\xA9ll");

  type = InputType::number;
  f.win->keystroke("ctrl-a");
  f.win->keystroke("backspace");
  // Digits, the exponent's e and the minus sign may stand in a number, so "12e-3" stays and only
  // the final a is dropped.
  f.win->type_text("12e-3a");
  EXPECT_EQ(input_state_text(f.t.app(), *state), "12e-3");
}

TEST(InputComponent, FocusTintsTheBorderTowardsTheAccent) {
  InputTestWindow f([] { return new_input("in"); });
  const theme::ResolvedTheme& t = theme::current_resolved_theme(f.t.app());
  const fw::Bounds b = *f.win->find("in");
  // The leftmost column of the frame is its 1 px border, and halfway down it is straight, away
  // from the rounded corners.
  const int x = static_cast<int>(b.origin.x), y = static_cast<int>(b.origin.y + b.size.height / 2);
  EXPECT_PRED2(input_px_near, f.pixel(x, y), input_over_white(t.line_strong));
  f.win->click(f.win->center_of("in"));
  // No time has passed on the test clock since the click, so the fade cannot have reached the
  // accent yet; 84 ms later it has.
  EXPECT_FALSE(input_px_near(f.pixel(x, y), input_over_white(t.primary)));
  f.win->advance_clock(83ms);
  f.win->advance_clock(1ms);
  EXPECT_PRED2(input_px_near, f.pixel(x, y), input_over_white(t.primary));
  // The ring sits outside the border.
  EXPECT_FALSE(input_px_near(f.pixel(x - 2, y), input_over_white(fw::rgba(0xffffffff))));

  // Back on blur, from where it was.
  f.win->window().focus(f.outside);
  // Draws a frame with the focus gone before the clock moves, so the fade back has a starting
  // point to run from.
  f.win->draw();
  f.win->advance_clock(84ms);
  EXPECT_PRED2(input_px_near, f.pixel(x, y), input_over_white(t.line_strong));
}

TEST(InputComponent, FrameColoursOfTheVariants) {
  struct Case {
    InputVariant variant;
    bool highlight;
    const char* shown;  // unfocused border: "strong", "accent" or "clear"
  };
  const Case cases[] = {
      {InputVariant::outline, false, "strong"}, {InputVariant::outline, true, "accent"},
      {InputVariant::soft, false, "clear"},     {InputVariant::subtle, false, "strong"},
      {InputVariant::ghost, false, "clear"},    {InputVariant::none, true, "accent"}};
  for (const Case& c : cases) {
    InputTestWindow f(
        [&] { return new_input("in").with_variant(c.variant).with_highlight(c.highlight); });
    const theme::ResolvedTheme& t = theme::current_resolved_theme(f.t.app());
    const fw::Bounds b = *f.win->find("in");
    const int x = static_cast<int>(b.origin.x),
              y = static_cast<int>(b.origin.y + b.size.height / 2);
    const std::string shown = c.shown;
    // Soft lies at half the raised surface's alpha, subtle at the full one; the others let the
    // white page through. A clear border shows this background, so the expected pixel is the
    // background's colour.
    const fw::Hsla background = c.variant == InputVariant::subtle ? t.surface_raised
                                : c.variant == InputVariant::soft
                                    ? fw::Hsla{t.surface_raised.h, t.surface_raised.s,
                                               t.surface_raised.l, t.surface_raised.a * 0.5f}
                                    : fw::rgba(0xffffffff);
    const auto expected_border = shown == "strong"   ? input_over_white(t.line_strong)
                                 : shown == "accent" ? input_over_white(t.primary)
                                                     : input_over_white(background);
    EXPECT_PRED2(input_px_near, f.pixel(x, y), expected_border) << static_cast<int>(c.variant);
    f.win->click(f.win->center_of("in"));
    // Longer than the 84 ms the focus fade needs, so the colours below are the settled ones.
    f.win->advance_clock(100ms);
    // Focused: outline, subtle and a highlighted outline take the accent; none drops it.
    const bool accent_focused =
        c.variant == InputVariant::outline || c.variant == InputVariant::subtle;
    if (accent_focused) {
      EXPECT_PRED2(input_px_near, f.pixel(x, y), input_over_white(t.primary))
          << static_cast<int>(c.variant);
    }
    if (c.variant == InputVariant::none) {
      // The highlight that gave this variant its accent border at rest is gone once it has the
      // focus, and the bare page shows there.
      EXPECT_PRED2(input_px_near, f.pixel(x, y), input_over_white(fw::rgba(0xffffffff)));
    }
    if (c.variant == InputVariant::ghost || c.variant == InputVariant::soft) {
      // A point inside the frame, right of the border and within the 10 px padding, so neither
      // text nor border is hit. After the click the soft field has the full raised surface here,
      // not the half of it from before.
      EXPECT_PRED2(input_px_near, f.pixel(x + 5, y + 10), input_over_white(t.surface_raised))
          << static_cast<int>(c.variant);
    }
  }
}

TEST(InputComponent, ADisabledGhostInputIsInertAndDimmed) {
  std::optional<fw::Entity<InputState>> state;
  InputTestWindow f(
      [&] { return new_input("in", state).with_variant(InputVariant::ghost).with_disabled(true); });
  state = new_input_state_with_str(f.t.app());
  f.win->refresh();
  // The pointer is put over the field on purpose: a ghost field gets a background under the
  // pointer, and the zero alpha checked below shows that a disabled one does not.
  f.win->move_to(f.win->center_of("in"));
  f.win->click(f.win->center_of("in"));
  EXPECT_FALSE(state->read(f.t.app()).focus_handle.is_focused(f.win->window()));
  f.win->keystroke("tab");  // nor does Tab stop on it
  EXPECT_FALSE(state->read(f.t.app()).focus_handle.is_focused(f.win->window()));
  f.win->type_text("x");
  EXPECT_EQ(input_state_text(f.t.app(), *state), "");
  const fw::Style s = *f.win->style_of("in");
  EXPECT_EQ(s.opacity, 0.75f);
  EXPECT_EQ(s.cursor, fw::Cursor::NotAllowed);
  EXPECT_TRUE(s.box_shadow.empty());
  ASSERT_TRUE(s.background.has_value());
  EXPECT_EQ(std::get<fw::Hsla>(*s.background).a, 0.0f);  // no hover background either
  EXPECT_TRUE(f.node("in")->properties.disabled);
  // The flag given to the component also reaches the state.
  EXPECT_TRUE(state->read(f.t.app()).disabled);
}

TEST(InputComponent, AccessibleNameValueAndPlaceholder) {
  struct Case {
    const char* what;
    std::function<Input(Input)> set;
    std::string text;
    std::string name, value, placeholder;
  };
  // A placeholder takes the place of the default label as the name, but not of a label the caller
  // gave. It is exposed as the placeholder in both cases. A password's value has one bullet per
  // character: "héllo" is six bytes and five bullets.
  const Case cases[] = {
      {"default label", [](Input i) { return i; }, "", "Text input", "", ""},
      {"placeholder names it", [](Input i) { return std::move(i).with_placeholder("Search"); },
       "ab", "Search", "ab", "Search"},
      {"own label stays",
       [](Input i) { return std::move(i).with_placeholder("Search").with_aria_label("Find"); }, "",
       "Find", "", "Search"},
      {"password bullets",
       [](Input i) { return std::move(i).with_input_type(InputType::password); }, "h\xC3\xA9llo",
       "Text input", "\u2022\u2022\u2022\u2022\u2022", ""},
  };
  for (const Case& c : cases) {
    std::optional<fw::Entity<InputState>> state;
    InputTestWindow f([&] { return c.set(new_input("in", state)); });
    state = new_input_state_with_str(f.t.app());
    update_input_text(*state, f.t.app(), c.text);
    f.win->refresh();
    const auto* n = f.node("in");
    ASSERT_NE(n, nullptr) << c.what;
    EXPECT_EQ(n->role, fw::accessibility::Role::TextInput) << c.what;
    EXPECT_EQ(n->name, c.name) << c.what;
    EXPECT_EQ(n->properties.value, c.value) << c.what;
    EXPECT_EQ(n->properties.placeholder, c.placeholder) << c.what;
    EXPECT_FALSE(n->properties.disabled) << c.what;
  }
}

// The caret and selection a screen reader reads count UTF-16 units of the exposed value.
TEST(InputComponent, AccessibleCaretAndSelection) {
  struct Case {
    const char* what;
    InputType type;
    std::string text;
    std::size_t from, to;  // bytes: the caret moved to `from`, the selection taken to `to`
    fw::accessibility::TextSelection exposed;
  };
  const Case cases[] = {
      {"caret at the end", InputType::text, "ab", 2, 2, {2, 2}},
      // An astral character is two units; the selection runs backwards from the end.
      {"backwards over an emoji", InputType::text, "a\U0001F600b", 6, 1, {4, 1}},
      // One bullet for "é" (two bytes).
      {"password bullets", InputType::password, "h\xC3\xA9llo", 1, 3, {1, 2}},
  };
  for (const Case& c : cases) {
    std::optional<fw::Entity<InputState>> state;
    InputTestWindow f([&] { return new_input("in", state).with_input_type(c.type); });
    state = new_input_state_with_str(f.t.app());
    update_input_text(*state, f.t.app(), c.text);
    state->update(f.t.app(), [&](InputState& s, fw::Context<InputState>& cx) {
      // The caret is placed first because it becomes the fixed end; select_to then moves the other
      // end. In the emoji case byte 6 is unit 1 + 2 + 1 = 4 and byte 1 is unit 1, so {4, 1} keeps
      // the backwards direction.
      move_caret_to(s, cx, c.from);
      select_to(s, cx, c.to);
    });
    f.win->refresh();
    const auto* n = f.node("in");
    ASSERT_NE(n, nullptr) << c.what;
    EXPECT_EQ(n->properties.text_selection, c.exposed) << c.what;
  }
}

TEST(InputComponent, FileModeThroughThePicker) {
  // The picker's open answer, held here so that the test decides when it arrives. Sending uses it
  // up, and the next click fills it again.
  std::optional<fw::OneshotSender<FilePickAnswer>> pending;
  int opened = 0;
  std::optional<fw::Entity<InputState>> state;
  std::string outside;
  int changes = 0;
  InputTestWindow f([&] {
    return new_input("in", state)
        .with_input_type(InputType::file)
        .with_value({[&](fw::App&) { return outside; },
                     [&](const std::string& v, fw::App&) { outside = v; }})
        .with_on_change([&](const SharedText&, fw::Window&, fw::App&) { ++changes; });
  });
  state = new_input_state_with_str(f.t.app());
  set_file_picker(f.t.app(), [&](const FileBrowserOptions& options, fw::Window&) {
    // The field asks for a single existing file with a preview and suggests no name.
    EXPECT_TRUE(options.files && !options.directories && !options.multiple && options.preview);
    EXPECT_FALSE(options.file_name);
    ++opened;
    auto [tx, rx] = fw::oneshot<FilePickAnswer>();
    pending.emplace(std::move(tx));
    return std::move(rx);
  });
  f.win->refresh();
  EXPECT_EQ(fw::accessibility::joined_text(f.win->window().accessibility_tree(), *f.node("in")),
            "Choose File No file chosen");
  EXPECT_EQ(f.win->style_of("in")->cursor, fw::Cursor::Arrow);

  // A whole pick: the click runs the picker, which fills `pending`, the answer is sent, the app's
  // tasks run until nothing is left to do, and the draw brings the result into the accessibility
  // tree.
  auto pick = [&](FilePickAnswer answer) {
    f.win->click(f.win->center_of("in"));
    ASSERT_TRUE(pending);
    pending->send(std::move(answer));
    pending.reset();
    f.t.run_until_parked();
    f.win->draw();
  };
  pick(std::nullopt);  // cancelled
  // A path ending in ".." has no file name, so this answer is dropped like a cancelled one. Both
  // clicks still opened the picker and gave the field the focus.
  pick(std::vector<std::filesystem::path>{"/home/u/.."});
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(input_state_text(f.t.app(), *state), "");
  EXPECT_TRUE(state->read(f.t.app()).focus_handle.is_focused(f.win->window()));

  // Of several paths the first one counts, and its last part alone becomes the text. The new text
  // goes to the outside value and to the change callback, once.
  pick(std::vector<std::filesystem::path>{"/home/u/docs/report.pdf", "/home/u/b.txt"});
  EXPECT_EQ(input_state_text(f.t.app(), *state), "report.pdf");
  EXPECT_EQ(outside, "report.pdf");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(fw::accessibility::joined_text(f.win->window().accessibility_tree(), *f.node("in")),
            "Choose File report.pdf");

  // A file input is not edited by keys.
  f.win->type_text("x");
  EXPECT_EQ(input_state_text(f.t.app(), *state), "report.pdf");

  // A pick that resolves after the input's window went is dropped.
  f.win->click(f.win->center_of("in"));
  ASSERT_TRUE(pending);
  // The window goes while the answer is still open. App and state live on, so the test can still
  // check that the late answer changed nothing.
  f.win.reset();
  pending->send(std::vector<std::filesystem::path>{"/x/late.pdf"});
  f.t.run_until_parked();
  EXPECT_EQ(input_state_text(f.t.app(), *state), "report.pdf");
  EXPECT_EQ(changes, 1);
}

TEST(InputComponent, WithoutAPickerAClickOnlyFocusesAndWarnsOnce) {
  // Starts before the window is built, so a warning from the first frame would be counted too.
  vorl::testing::LogCapture log;
  std::optional<fw::Entity<InputState>> state;
  InputTestWindow f([&] { return new_input("in", state).with_input_type(InputType::file); });
  state = new_input_state_with_str(f.t.app());
  f.win->refresh();
  f.win->click(f.win->center_of("in"));
  EXPECT_TRUE(state->read(f.t.app()).focus_handle.is_focused(f.win->window()));
  f.win->click(f.win->center_of("in"));
  EXPECT_EQ(file_picker(f.t.app()), nullptr);
  EXPECT_EQ(input_state_text(f.t.app(), *state), "");
  std::vector<vorl::testing::LoggedRecord> warned;
  for (auto& r : log.records()) {
    // Other parts may log meanwhile, so the records are narrowed to the input's own target before
    // they are counted.
    if (r.target == "vorl::input") warned.push_back(r);
  }
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, fw::log::Level::Warn);
  EXPECT_EQ(warned[0].message, "no file browser is available: a file input only takes focus");
}

TEST(InputComponent, PickedFileNames) {
  EXPECT_EQ(picked_file_name("/a/report.pdf"), "report.pdf");
  // The byte FF is not valid UTF-8 and becomes U+FFFD. The literals are split because a hex escape
  // takes in the hex digits after it: "\xFF" directly followed by "e" would be read as one longer
  // escape.
  EXPECT_EQ(picked_file_name("/a/r\xFF"
                             "e.pdf"),
            "r\xEF\xBF\xBD"
            "e.pdf");
  // Trailing slashes and "." parts are skipped, so "/a/." and "/a/b/./" give "a" and "b". The root
  // and a path ending in ".." have no name.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/", std::nullopt},       {"/a/..", std::nullopt}, {"..", std::nullopt},
      {".", std::nullopt},       {"/a/.", "a"},           {"/a/b/", "b"},
      {"/a/b/./", "b"},          {"/./", std::nullopt},   {"/a/../b", "b"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(picked_file_name(path), name) << path;
}

TEST(InputComponent, ValueBindingSetsTheTextWithoutAChange) {
  std::optional<fw::Entity<InputState>> state;
  const fw::FocusHandle given;
  int changes = 0;
  InputTestWindow f([&] {
    return new_input("in", state)
        .with_value({[](fw::App&) { return std::string("abc"); }, nullptr})
        .with_focus_handle(given)
        .with_on_change([&](const SharedText&, fw::Window&, fw::App&) { ++changes; });
  });
  state = new_input_state_with_str(f.t.app());
  update_input_text(*state, f.t.app(), "ab");
  // The state is made multi-line beforehand to show that rendering it in a single-line field turns
  // that off.
  state->update(f.t.app(), [](InputState& s, fw::Context<InputState>&) { s.multi_line = true; });
  f.win->refresh();
  const InputState& s = state->read(f.t.app());
  EXPECT_EQ(*s.text, "abc");
  // The replaced text puts the caret at its end: "abc" is three bytes, so the empty range at 3.
  EXPECT_EQ(s.selected_range, (ByteRange{3, 3}));
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(s.multi_line);
  EXPECT_EQ(s.focus_handle, given);
}

TEST(InputComponent, GroupCorners) {
  struct Case {
    GroupOrientation o;
    GroupPosition p;
    std::array<float, 4> radii;  // top-left, top-right, bottom-right, bottom-left
  };
  // The corners on the group's outer edge keep their 6 px and those towards a neighbour are
  // square: the first of a row is round on the left, the last of a column at the bottom. A lone
  // member keeps all four.
  const Case cases[] = {
      {GroupOrientation::Horizontal, GroupPosition::First, {6, 0, 0, 6}},
      {GroupOrientation::Vertical, GroupPosition::Last, {0, 0, 6, 6}},
      {GroupOrientation::Horizontal, GroupPosition::Middle, {0, 0, 0, 0}},
      {GroupOrientation::Vertical, GroupPosition::Only, {6, 6, 6, 6}},
  };
  for (const Case& c : cases) {
    InputTestWindow f([&] { return new_input("in").with_group(c.o, c.p); });
    const auto r = f.win->style_of("in")->corner_radii;
    EXPECT_EQ((std::array<float, 4>{r.top_left, r.top_right, r.bottom_right, r.bottom_left}),
              c.radii);
  }
}

TEST(InputComponent, OwnStateLivesWhileDrawnAndAutofocusWaits) {
  InputTestWindow f([] { return new_input("in").with_autofocus(true).with_autofocus_delay(1s); });
  EXPECT_EQ(f.win->window().focused_handle(), std::nullopt);
  f.win->advance_clock(1s);
  // The delay has run out on the clock; the draw completes a frame before the focus is read.
  f.win->draw();
  ASSERT_TRUE(f.win->window().focused_handle().has_value());
  f.win->type_text("ab");
  f.win->refresh();
  EXPECT_EQ(f.node("in")->properties.value, "ab");

  // Focused once only.
  f.win->window().focus(f.outside);
  // Twice the delay passes after the blur, so a repeated autofocus would have taken the focus back
  // by now.
  f.win->advance_clock(2s);
  EXPECT_EQ(f.win->window().focused_handle(), f.outside);
  f.win->refresh();
  EXPECT_EQ(f.node("in")->properties.value, "ab");

  // One frame without the field ends the state kept under its id. The field that comes back under
  // the same id starts empty.
  f.shown = false;
  f.win->refresh();
  f.shown = true;
  f.win->refresh();
  EXPECT_EQ(f.node("in")->properties.value, "");
}

// The caller's focus handle replaces the state's own: a press focuses it and typing lands.
TEST(InputComponent, ACallersFocusHandleIsTheFields) {
  std::optional<fw::Entity<InputState>> state;
  fw::FocusHandle mine;
  InputTestWindow f([&] {
    // Until the state exists the field is built without the handle, so the handle first meets the
    // caller's state in the refresh.
    if (!state) return new_input("in");
    return new_input("in", state).with_focus_handle(mine);
  });
  state = new_input_state_with_str(f.t.app());
  f.win->refresh();
  EXPECT_TRUE(state->read(f.t.app()).focus_handle == mine);
  f.win->click(f.win->center_of("in"));
  EXPECT_TRUE(mine.is_focused(f.win->window()));
  f.win->type_text("x");
  EXPECT_EQ(input_state_text(f.t.app(), *state), "x");
}

TEST(InputComponent, AFormFieldMergesItsFlagsAndId) {
  InputTestWindow f([] {
    // The field context's id takes the place of the input's own in the tree, so the node is looked
    // up as "email" and not as "in".
    return new_input("in").with_field(
        FormFieldContext{.invalid = true, .disabled = true, .id = "email"});
  });
  const auto* n = f.node("email");
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->properties.invalid);
  EXPECT_TRUE(n->properties.disabled);
  EXPECT_EQ(n->role, fw::accessibility::Role::TextInput);
}

TEST(InputComponent, AFormFieldsSizeAppliesUnlessTheCallerChoseOne) {
  std::optional<InputSize> own;
  InputTestWindow f([&] {
    // The context has a size and no id, so the field is still found as "in".
    Input in = new_input("in").with_field(FormFieldContext{.size = ComponentSize::Xl});
    return own ? std::move(in).with_size(*own) : std::move(in);
  });
  EXPECT_EQ(f.win->find("in")->size.height, input_metrics(InputSize::xl).height);
  // A size set by the caller wins even though with_size comes after with_field here: the choice is
  // made at render from a flag, not from the order of the calls.
  own = InputSize::xs;
  f.win->refresh();
  EXPECT_EQ(f.win->find("in")->size.height, input_metrics(InputSize::xs).height);
}

TEST(InputComponent, LargeControlsRaiseTheSmallSizesAfterTheFieldsSize) {
  InputSize own = InputSize::xs;
  bool in_field = false;
  InputTestWindow f([&] {
    Input in = new_input("in");
    // The caller's size is left unset on this path, so the field's Sm is what gets raised, and the
    // xs of the last case is not used.
    if (in_field) return std::move(in).with_field(FormFieldContext{.size = ComponentSize::Sm});
    return std::move(in).with_size(own);
  });
  // Set after the window was built, so it is the refresh in the loop that shows its effect.
  f.t.update([](fw::App& app) { app.set_global(LargeControls{}); });
  struct Case {
    InputSize asked;
    bool in_field;
    InputSize shown;
  };
  // Sizes below lg are raised to lg and xl stays. The last case shows the order: the field's size
  // is applied first and raised afterwards, otherwise the frame would have the height of sm.
  for (const Case c : {Case{InputSize::xs, false, InputSize::lg},
                       Case{InputSize::md, false, InputSize::lg},
                       Case{InputSize::xl, false, InputSize::xl},
                       Case{InputSize::xs, true, InputSize::lg}}) {
    own = c.asked;
    in_field = c.in_field;
    f.win->refresh();
    EXPECT_EQ(f.win->find("in")->size.height, input_metrics(c.shown).height)
        << static_cast<int>(c.asked) << (c.in_field ? " in a field" : "");
  }
}

}  // namespace
}  // namespace vorl::components
