/*
 * Checks the slider on two levels. The first tests call the value functions directly, with
 * hand-built ranges, setters and bounds, and compare exact results. The later ones go through a
 * fixture that builds a slider on every render, feeds its window presses, moves, keys and
 * accessibility actions, and logs what the change callback is told. Assertions then read that log,
 * the laid-out bounds, the accessibility tree or the drawn styles. The builders and callbacks hold
 * references to the fixture and to locals of the test, so these have to outlive the window.
 */
#include "ui-library/components/forms/slider.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/form_field/testing/recording_form.h"

namespace vorl::components {
namespace {

using Values = std::vector<double>;

// Calls set_thumb_value with a setter filled in by hand, so no slider is drawn. Each row checks
// its three effects together: the list told, the active thumb and the keyboard focus.
TEST(SliderValues, SetThumbValueTable) {
  struct Case {
    const char* name;
    double min, max, step;
    std::uint64_t gap_steps;
    Values values;  // as rendered (normalised)
    std::size_t thumb;
    double x;
    std::optional<Values> told;  // none: the change is dropped
    std::size_t active;          // active thumb afterwards
    bool focus_moves;            // thumb `active` takes the keyboard focus
  };
  // In the crossing row, thumb 0 of {20, 60} goes to 70: the list becomes {70, 60}, sorts to {60,
  // 70}, and the moved value now sits at index 1, so thumb 1 becomes active and takes the focus.
  // In the row for the same list, 60.2 snaps back to 60 and nothing is told.
  const Case cases[] = {
      {"snaps to the step", 0, 100, 1, 0, {50}, 0, 41.6, Values{42}, 0, false},
      {"no error past the ninth decimal", 0, 1, 0.1, 0, {0}, 0, 0.1 + 0.2, Values{0.3}, 0, false},
      {"clamped above", 0, 100, 1, 0, {50}, 0, 150, Values{100}, 0, false},
      {"clamped below", 0, 100, 1, 0, {50}, 0, -5, Values{0}, 0, false},
      {"bounds the other way round", 100, 0, 1, 0, {50}, 0, 150, Values{100}, 0, false},
      {"bounds the other way round, snapped", 100, 0, 1, 0, {50}, 0, 41.6, Values{42}, 0, false},
      {"closer than the gap", 0, 100, 1, 10, {20, 60}, 1, 29, std::nullopt, 0, false},
      {"exactly the gap", 0, 100, 1, 10, {20, 60}, 1, 30, Values{20, 30}, 1, false},
      // 0.5 − 0.2 falls a hair short of three steps of 0.1; one gap apart still counts.
      {"exactly the gap, rounded", 0, 1, 0.1, 3, {0.2, 0.9}, 1, 0.5, Values{0.2, 0.5}, 1, false},
      {"crossing a neighbour", 0, 100, 1, 0, {20, 60}, 0, 70, Values{60, 70}, 1, true},
      {"the same list", 0, 100, 1, 0, {20, 60}, 1, 60.2, std::nullopt, 0, false},
      {"no such thumb", 0, 100, 1, 0, {20, 60}, 2, 10, std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app and window for each row keep the focus and the active thumb of one row out of the
    // next.
    fw::TestApp t;
    fw::testing::TestWindow win(t, {100, 100},
                                [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); });
    std::vector<Values> told;
    SliderThumbSetter setter;
    setter.values = c.values;
    // One focus handle per value: set_thumb_value moves the focus only to an index that has a
    // handle.
    for (std::size_t i = 0; i < c.values.size(); ++i) setter.thumbs.emplace_back();
    fw::Entity<SliderPointer> pointer =
        t.update([](fw::App& app) { return app.new_entity<SliderPointer>(SliderPointer{}); });
    // The setter holds the pointer state weakly, so the local `pointer` has to stay alive until
    // the assertions have read it.
    setter.pointer = pointer.downgrade();
    setter.range = slider_range(c.min, c.max, c.step, c.gap_steps);
    setter.on_change =
        std::make_shared<const SliderChange>([&](std::span<const double> v, fw::Window&, fw::App&) {
          // The span looks into a list that is local to set_thumb_value, so the values are copied
          // out before the callback returns.
          told.emplace_back(v.begin(), v.end());
        });
    t.update([&](fw::App& app) { set_thumb_value(setter, c.thumb, c.x, win.window(), app); });
    if (c.told) {
      // The sizes are asserted, not just expected, because the loop below indexes told[0] and
      // would read past the end of a shorter list.
      ASSERT_EQ(told.size(), 1u);
      ASSERT_EQ(told[0].size(), c.told->size());
      // Bit for bit: 0.3 must be the double nearest 0.3, not 0.30000000000000004.
      for (std::size_t i = 0; i < c.told->size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(told[0][i]),
                  std::bit_cast<std::uint64_t>((*c.told)[i]));
      }
    } else {
      EXPECT_TRUE(told.empty());
    }
    // A dropped change returns before the pointer state is written, so the rows that ask for thumb
    // 1 or 2 and tell nothing still expect the initial 0.
    EXPECT_EQ(pointer.read(t.app()).active_thumb, c.active);
    // A thumb that keeps its index gets no focus from set_thumb_value, which is why the row that
    // moves thumb 1 to 30 expects none.
    EXPECT_EQ(setter.thumbs[c.active].is_focused(win.window()), c.focus_moves);
  }
}

TEST(SliderValues, NormalisationPushesUpToTheGapAndFillsAnEmptyList) {
  const SliderRange gap10 = slider_range(0, 100, 1, 10);
  // The upper bound wins over the gap: the second value would be pushed to 110 and is held at 100.
  EXPECT_EQ(normalize_slider_values(Values{100, 100}, gap10), (Values{100, 100}));
  // The pushes add up. Sorted, the list is {45, 50, 52}; 50 moves to 45 + 10 = 55, and 52 then has
  // to clear that new neighbour and moves to 65.
  EXPECT_EQ(normalize_slider_values(Values{50, 45, 52}, gap10), (Values{45, 55, 65}));
  EXPECT_EQ(normalize_slider_values(Values{}, slider_range(10, 100, 5, 0)), (Values{10}));
  // IEEE total order: −0 before +0, NaN last.
  Values sorted{std::nan(""), 0.0, -0.0, -1};
  sort_slider_values(sorted);
  EXPECT_EQ(sorted[0], -1);
  // The two zeros compare equal, so only the sign bit can show that −0 came first.
  EXPECT_TRUE(std::signbit(sorted[1]) && sorted[1] == 0);
  EXPECT_TRUE(!std::signbit(sorted[2]) && sorted[2] == 0);
  EXPECT_TRUE(std::isnan(sorted[3]));
}

// Inverting turns round the arrows along the slider's own axis only; those across it keep their
// sense ("up" and "right" increase).
TEST(SliderValues, InvertedArrowsTurnRoundAlongTheAxisOnly) {
  struct Case {
    bool vertical, inverted;
    const char* key;
    double want;
  };
  // A vertical inverted slider at 50 takes "up" to 49 but "right" to 51; a horizontal inverted one
  // takes "left" to 51 but "down" to 49.
  const Case cases[] = {
      {true, true, "up", 49},    {true, true, "down", 51},   {true, true, "right", 51},
      {true, true, "left", 49},  {true, false, "up", 51},    {true, false, "down", 49},
      {false, true, "left", 51}, {false, true, "down", 49},
  };
  const SliderRange range = slider_range(0, 100, 1, 0);
  for (const Case& c : cases) {
    // Thumb 1 is neither the first nor the last of the three, so a key that wrongly picked an end
    // thumb would show in the index.
    EXPECT_EQ(slider_key_target(c.key, false, 50, 1, 2, range, c.vertical, c.inverted),
              std::pair(std::size_t{1}, c.want))
        << c.key << (c.vertical ? " vertical" : " horizontal") << (c.inverted ? " inverted" : "");
  }
}

TEST(SliderValues, PointerFractionAlongTheTrack) {
  // The boxes start at 10 and not at 0, so a fraction that forgot the origin would fail: x = 35
  // lies 25 px into the 100 px wide box. For the tall box, y = 35 lies 75 px above the bottom edge
  // at 110.
  const fw::Bounds wide{{10, 0}, {100, 20}}, flat{{10, 0}, {0, 20}}, tall{{0, 10}, {20, 100}};
  EXPECT_DOUBLE_EQ(slider_fraction_at({35, 5}, wide, false, false), 0.25);
  EXPECT_DOUBLE_EQ(slider_fraction_at({35, 5}, wide, false, true), 0.75);
  EXPECT_DOUBLE_EQ(slider_fraction_at({0, 5}, wide, false, false), 0);    // left of it
  EXPECT_DOUBLE_EQ(slider_fraction_at({500, 5}, wide, false, false), 1);  // right of it
  // The fraction is clamped before it is inverted, so a point far beyond the right end gives
  // exactly 0 and not a negative share.
  EXPECT_DOUBLE_EQ(slider_fraction_at({500, 5}, wide, false, true), 0);
  // A zero-width slider still gives a value: its length counts as 1 px.
  EXPECT_DOUBLE_EQ(slider_fraction_at({10.5f, 5}, flat, false, false), 0.5);
  // Vertical values grow upward.
  EXPECT_DOUBLE_EQ(slider_fraction_at({5, 35}, tall, true, false), 0.75);
  EXPECT_DOUBLE_EQ(slider_fraction_at({5, 35}, tall, true, true), 0.25);
}

// A slider 200 px wide at (50, 50) in a 300 × 200 window (in a box `height` px tall if given),
// built by `make` on every render. Its changes are logged; a controlled slider takes what it is
// told back when `echo` is set.
struct SliderFixture {
  // Declared before `win`, so the app is destroyed after the window that was built on it.
  fw::TestApp t;
  std::function<Slider()> make;
  std::vector<Values> told;
  // When set, replaces whatever value `make` gave the slider, from the next render on.
  std::optional<Values> controlled;
  bool echo = false;
  // Optional so that the constructor body can create it once the other members are ready; its
  // builder reads them through `this`. For the same reason a fixture must not be copied or moved.
  std::optional<fw::testing::TestWindow> win;

  explicit SliderFixture(std::function<Slider()> m, bool rtl = false,
                         std::optional<float> height = std::nullopt)
      : make(std::move(m)) {
    win.emplace(t, fw::Size{300, 200}, [this, height](fw::Window&, fw::App&) {
      Slider s = make();
      if (controlled) s.value = controlled;
      // Set after `make` has run, so a change callback given by a test's own builder would be
      // replaced.
      s.on_change =
          std::make_shared<const SliderOnChange>([this](const Values& v, fw::Window&, fw::App&) {
            // The change is logged whether or not it is echoed. Without the echo the next render
            // shows the old value again.
            told.push_back(v);
            if (echo) controlled = v;
          });
      fw::Div holder = fw::div().absolute().left(fw::px(50)).top(fw::px(50)).w(fw::px(200));
      if (height) holder = fw::Div(std::move(holder).h(fw::px(*height)));
      holder.child(fw::AnyElement(std::move(s)));
      return fw::AnyElement(fw::div().relative().size_full().child(std::move(holder)));
    });
    // The direction can be set only once the window exists, so the refresh below is what draws the
    // slider right to left.
    if (rtl) win->window().set_layout_direction(fw::layout::Direction::Rtl);
    win->window().set_recording_styles(true);
    win->refresh();
    // A press is ignored while the pointer state has no track bounds, so the tests can press only
    // after this draw.
    win->draw();  // the track's bounds are stored after the first layout
  }
  fw::Window& window() { return win->window(); }
  fw::Bounds hit_area() { return *win->find("hit-area"); }
  // A point on the hit area's middle line at `fraction` of its width from the left.
  fw::Point at(double fraction) {
    // The bounds are looked up on each call and so follow the latest layout; a point kept from
    // before a layout change would not.
    const fw::Bounds b = hit_area();
    return {b.origin.x + static_cast<float>(fraction) * b.size.width,
            b.origin.y + b.size.height / 2};
  }
  // The pointers lead into the window's own tree. Ask for them again after an event or a draw
  // instead of keeping them.
  std::vector<const fw::accessibility::Node*> thumbs() {
    std::vector<const fw::accessibility::Node*> out;
    for (const auto& n : window().accessibility_tree().nodes) {
      if (n.role == fw::accessibility::Role::Slider) out.push_back(&n);
    }
    return out;
  }
  std::string thumb_text(std::size_t i) {
    const auto& tree = window().accessibility_tree();
    return fw::accessibility::joined_text(tree, *thumbs().at(i));
  }
};

TEST(Slider, PressPicksTheValueUnderThePointerAndTheNearestThumb) {
  SliderFixture inverted([] { return new_slider("s").with_inverted(true); });
  // The left end gives fraction 0, inverted to 1, hence 0 + 100 × 1 = 100.
  inverted.win->press(inverted.at(0));
  inverted.win->release(inverted.at(0));
  EXPECT_EQ(inverted.told, (std::vector<Values>{{100}}));

  // 50 lies as far from 25 as from 75: the earlier thumb takes it, and the keyboard focus.
  SliderFixture range([] { return new_slider("r").with_value({25, 75}); });
  range.win->press(range.at(0.5));
  EXPECT_EQ(range.told, (std::vector<Values>{{50, 75}}));
  // The focus comes from the press itself: the moved thumb keeps index 0, and set_thumb_value
  // hands over the focus only when the index changes.
  EXPECT_TRUE(range.thumbs().at(0)->focused);
}

TEST(Slider, DragFollowsThePointerOnceItPassesTheThreshold) {
  SliderFixture f([] { return new_slider("s"); });
  fw::HeldButtons left;
  left.set(fw::MouseButton::Left, true);
  const fw::Point start = f.at(0.2);
  f.win->press(start);
  // On the 200 px track 2 px are worth one step, so a drag that had already begun would have told
  // 21.
  f.win->move_to({start.x + 2, start.y}, left);  // within the framework's threshold
  EXPECT_EQ(f.told, (std::vector<Values>{{20}}));
  f.win->move_to(f.at(0.5), left);
  f.win->move_to({f.at(0.75).x, start.y + 40}, left);  // off the track: only x counts
  f.win->release(f.at(0.75));
  // The full list also shows that the release adds no change: it ends the drag without moving the
  // thumb.
  EXPECT_EQ(f.told, (std::vector<Values>{{20}, {50}, {75}}));
  // The owned value is kept and drawn: the thumb sits three quarters along.
  EXPECT_NEAR(f.win->center_of("slider-thumb-0").x, f.at(0.75).x - 4, 1.0f);
}

TEST(Slider, KeysStepTheFocusedThumbAndHomeTakesTheFirst) {
  SliderFixture range([] { return new_slider("r"); });
  range.controlled = Values{20, 60};
  range.echo = true;
  // `controlled` was set after the constructor had drawn, so the slider shows two thumbs only
  // after this refresh. "tab" needs the second one to exist.
  range.win->refresh();
  range.win->keystroke("tab");
  range.win->keystroke("tab");
  ASSERT_TRUE(range.thumbs().at(1)->focused);
  range.win->keystroke("home");
  // Though thumb 1 has the focus, "home" addresses thumb 0 and takes it to the lower bound.
  EXPECT_EQ(range.told.back(), (Values{0, 60}));
  EXPECT_TRUE(range.thumbs().at(1)->focused);  // the second thumb stays where it was

  SliderFixture one([] { return new_slider("s").with_default_value({50}); });
  one.win->keystroke("tab");
  one.win->keystroke("shift-right");
  one.win->keystroke("shift-pageup");
  one.win->keystroke("left");
  // Shift makes an arrow worth ten steps, 50 to 60, but adds nothing to a page key, which moves
  // ten steps either way, 60 to 70.
  EXPECT_EQ(one.told, (std::vector<Values>{{60}, {70}, {69}}));
  // A key the slider does not use passes on.
  EXPECT_FALSE(one.win->keystroke("x"));

  SliderFixture inverted(
      [] { return new_slider("s").with_default_value({50}).with_inverted(true); });
  inverted.win->keystroke("tab");
  inverted.win->keystroke("right");
  inverted.win->keystroke("up");
  // On a horizontal inverted slider "right" lowers 50 to 49, while "up" lies across the axis and
  // raises it back to 50.
  EXPECT_EQ(inverted.told, (std::vector<Values>{{49}, {50}}));
}

TEST(Slider, ACallersValueSnapsBackAndABindingWinsOverIt) {
  SliderFixture controlled([] { return new_slider("c").with_value({30}); });
  controlled.win->keystroke("tab");
  controlled.win->keystroke("right");
  controlled.win->keystroke("right");
  // The caller never passes the change back: both keys start from 30.
  EXPECT_EQ(controlled.told, (std::vector<Values>{{31}, {31}}));
  EXPECT_EQ(controlled.thumbs().at(0)->properties.value_now, 30);

  Values stored{70};
  std::vector<std::size_t> told_when_set;
  // The binding's setter needs the fixture's log, but the builder already runs inside the
  // fixture's constructor. The pointer is filled in afterwards, which is early enough because the
  // setter runs only on a change.
  SliderFixture* self = nullptr;
  SliderFixture bound([&] {
    SignalBinding<Values> binding{
        std::make_shared<const std::function<Values(fw::App&)>>([&](fw::App&) { return stored; }),
        std::make_shared<const std::function<void(Values, fw::App&)>>([&](Values v, fw::App&) {
          told_when_set.push_back(self->told.size());
          stored = std::move(v);
        })};
    // Both a value and a binding are given, so the 70 expected below can come only from the
    // binding.
    return new_slider("b").with_value({10}).with_bound_value(std::move(binding));
  });
  self = &bound;
  EXPECT_EQ(bound.thumbs().at(0)->properties.value_now, 70);
  bound.win->keystroke("tab");
  bound.win->keystroke("right");
  // The setter noted how many changes had been logged when it ran; 0 means that the change
  // callback had not been called yet.
  EXPECT_EQ(told_when_set, std::vector<std::size_t>{0});  // the setter runs first
  EXPECT_EQ(bound.told, (std::vector<Values>{{71}}));
}

TEST(Slider, MediumGeometryAndAVerticalPress) {
  SliderFixture f([] { return new_slider("s").with_default_value({100}); });
  const fw::Bounds row = *f.win->find("s"), hit = f.hit_area();
  const fw::Bounds thumb = *f.win->find("slider-thumb-0");
  EXPECT_FLOAT_EQ(row.size.height, 8);
  EXPECT_FLOAT_EQ(hit.origin.y, row.origin.y - 4);  // 4 px beyond each side of the track
  EXPECT_FLOAT_EQ(hit.size.height, 16);
  // At the maximum the thumb ends flush with the track and does not hang over its edge.
  EXPECT_FLOAT_EQ(thumb.origin.x + thumb.size.width, row.origin.x + row.size.width);

  // Values grow upward: a press near the top of a 100 px vertical slider.
  SliderFixture v([] { return new_slider("v").with_vertical(true); }, false, 100.0f);
  const fw::Bounds band = v.hit_area();
  // 10 px below the top of a 100 px track is 90 px above its bottom, so the value is 90.
  v.win->press({band.origin.x + band.size.width / 2, band.origin.y + 10});
  EXPECT_EQ(v.told, (std::vector<Values>{{90}}));
}

TEST(Slider, RightToLeftFillsFromTheRight) {
  SliderFixture f([] { return new_slider("s").with_default_value({30}); }, true);
  const fw::Bounds track = *f.win->find("s");
  const fw::Bounds fill = *f.win->find("range");
  // The fill touches the right edge and is 60 px wide, 30 % of the 200 px track.
  EXPECT_NEAR(fill.origin.x + fill.size.width, track.origin.x + track.size.width, 0.5f);
  EXPECT_NEAR(fill.size.width, 0.3f * track.size.width, 0.5f);
  // The minimum is at the right edge.
  f.win->press(f.at(0.999));
  // The press lies 0.1 % from the right edge, worth 0.1, which snaps to 0. Starting from 30 makes
  // this a change that gets told.
  EXPECT_EQ(f.told, (std::vector<Values>{{0}}));

  // A vertical slider keeps its sense: it still fills up from the bottom.
  SliderFixture v([] { return new_slider("v").with_vertical(true).with_default_value({30}); },
                  true, 100.0f);
  const fw::Bounds column = *v.win->find("v");
  const fw::Bounds rising = *v.win->find("range");
  // Right to left must not flip a vertical slider: the fill still ends at the bottom and covers 30
  // of the 100 px.
  EXPECT_NEAR(rising.origin.y + rising.size.height, column.origin.y + column.size.height, 0.5f);
  EXPECT_NEAR(rising.size.height, 0.3f * column.size.height, 0.5f);
}

TEST(Slider, ThumbNamesFollowTheirCount) {
  SliderFixture one([] { return new_slider("a"); });
  // A single thumb has a general name unless the slider has a label; with two or more, the name
  // tells the thumb's place.
  EXPECT_EQ(one.thumbs().at(0)->name, "Thumb");
  SliderFixture labelled([] { return new_slider("b").with_label("Zoom"); });
  EXPECT_EQ(labelled.thumbs().at(0)->name, "Zoom");
  SliderFixture two([] { return new_slider("c").with_value({1, 2}); });
  EXPECT_EQ(two.thumbs().at(0)->name, "Minimum");
  EXPECT_EQ(two.thumbs().at(1)->name, "Maximum");
  SliderFixture three([] { return new_slider("d").with_value({1, 2, 3}); });
  EXPECT_EQ(three.thumbs().at(1)->name, "Value 2 of 3");
  const auto& p = three.thumbs().at(2)->properties;
  EXPECT_EQ(p.value_now, 3);
  // The builder set no bounds and no step, so these are the defaults.
  EXPECT_EQ(p.min, 0);
  EXPECT_EQ(p.max, 100);
  EXPECT_EQ(p.step, 1);
}

TEST(Slider, AFormKnowsTheSliderByItsFirstThumb) {
  auto form = std::make_shared<testing::FieldRecordingForm>();
  FormFieldContext field;
  field.form = form;
  field.path = FieldPath{std::string("gap")};
  field.form_flag = 1;
  SliderFixture f([&] { return new_slider("gap").with_default_value({10, 40}).with_field(field); });
  // Registered on every render, always the same handle under the field's path.
  ASSERT_FALSE(form->registered.empty());
  // Comparing each handle with the first one catches a slider that makes a new focus handle on a
  // later render, which would leave the form with an outdated one.
  for (const auto& [path, focus] : form->registered) {
    EXPECT_EQ(path, "gap");
    EXPECT_EQ(focus, form->registered[0].second);
  }
  f.win->keystroke("tab");
  ASSERT_FALSE(form->events.empty());
  EXPECT_EQ(form->events.back().code, static_cast<std::uint8_t>(FormFieldEventCode::focus));
  // The slider has two thumbs and the first "tab" lands on the lower one, so equal ids tie the
  // registration to that thumb.
  EXPECT_EQ(form->registered[0].second, f.window().focused_handle()->id());
}

TEST(Slider, AccessibilityActionsStepAndSetTheValue) {
  SliderFixture f([] { return new_slider("s").with_step(0.5).with_default_value({10}); });
  using Kind = fw::accessibility::Action::Kind;
  auto act = [&](fw::accessibility::Action a) {
    const fw::accessibility::NodeKey key = f.thumbs().at(0)->key;
    const bool ran = f.t.update(
        [&](fw::App& app) { return f.window().perform_accessibility_action(key, a, app); });
    // A thumb's listeners work from the value of the render that made them, so the new value is
    // drawn before the next action starts from it.
    f.win->draw();
    return ran;
  };
  EXPECT_TRUE(act({Kind::Increment}));
  EXPECT_TRUE(act({Kind::Increment}));
  EXPECT_TRUE(act({Kind::Decrement}));
  EXPECT_TRUE(act({Kind::SetValue, 12.5}));
  // The steps follow the slider's step of 0.5, and 12.5 lies on that grid, so it arrives
  // unchanged.
  EXPECT_EQ(f.told, (std::vector<Values>{{10.5}, {11}, {10.5}, {12.5}}));
  EXPECT_EQ(f.thumbs().at(0)->properties.value_now, 12.5);
}

TEST(Slider, DisabledTakesNoFocusReactsToNothingAndShowsNotAllowed) {
  SliderFixture f([] { return new_slider("s").with_default_value({50}).with_disabled(true); });
  f.win->keystroke("tab");
  EXPECT_FALSE(f.window().focused());
  // The press at 10 and the "home" key would both change a value of 50, so an empty log means that
  // neither was acted on.
  f.win->click(f.at(0.1));
  f.win->keystroke("home");
  EXPECT_TRUE(f.told.empty());
  EXPECT_FALSE(f.thumbs().at(0)->focused);
  // The thumb keeps its node in the accessibility tree and is marked as disabled there.
  EXPECT_TRUE(f.thumbs().at(0)->properties.disabled);
  EXPECT_EQ(f.win->style_of("s")->cursor, fw::Cursor::NotAllowed);
  using Kind = fw::accessibility::Action::Kind;
  const fw::accessibility::NodeKey key = f.thumbs().at(0)->key;
  // The action is refused, not accepted and then dropped: the call itself returns false.
  EXPECT_FALSE(f.t.update([&](fw::App& app) {
    return f.window().perform_accessibility_action(key, {Kind::Increment}, app);
  }));
}

TEST(Slider, BubbleShowsTheValueWhileFocusedOrDragged) {
  struct Case {
    double step, value;
    const char* text;
  };
  for (const Case& c :
       {Case{1, 41.6, "42"}, Case{0.1, 0.1 + 0.2, "0.3"}, Case{0.5, 12.5, "12.5"}}) {
    SCOPED_TRACE(c.text);
    SliderFixture f([c] {
      return slider_set_value(new_slider("s").with_step(c.step).with_tooltip(true), c.value);
    });
    // The text is there before the thumb has the focus. The bubble is hidden by its opacity alone,
    // so the value can be read while nothing shows.
    EXPECT_EQ(f.thumb_text(0), c.text);
    EXPECT_FLOAT_EQ(f.win->style_of("bubble")->opacity, 0);
    f.win->keystroke("tab");
    EXPECT_FLOAT_EQ(f.win->style_of("bubble")->opacity, 1);
    f.window().blur();
    f.win->refresh();
    EXPECT_FLOAT_EQ(f.win->style_of("bubble")->opacity, 0);
  }
  // A press shows the bubble of the thumb it moves.
  SliderFixture f([] { return new_slider("s").with_tooltip(true); });
  // The button is not released, so the bubble is checked in the middle of the press, which also
  // gave the thumb the focus.
  f.win->press(f.at(0.25));
  EXPECT_EQ(f.thumb_text(0), "25");
  EXPECT_FLOAT_EQ(f.win->style_of("bubble")->opacity, 1);
}

}  // namespace
}  // namespace vorl::components
