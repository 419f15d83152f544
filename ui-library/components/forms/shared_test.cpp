/*
 * Checks the size floor, the focus handles kept per id and the ways a control's value can be
 * owned. The value tests share `Owner`: its window's render callback resolves the value on every
 * draw, records what was shown and leaves the newest setter for the test to act through. A test
 * therefore draws first, acts inside `update`, then draws again before it looks at the last shown
 * value.
 */
#include "ui-library/components/forms/shared.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/components/forms/size.h"

namespace vorl::components {
namespace {

TEST(ComponentSize, LargeControlsRaisesOnlyTheSmallSizes) {
  fw::TestApp t;
  using S = ComponentSize;
  // Runs before the global is installed, since the same app is used for both halves.
  for (S s : {S::Xs, S::Sm, S::Md, S::Lg, S::Xl}) {
    EXPECT_EQ(effective_size(s, t.app()), s);
  }
  t.app().set_global(LargeControls{});
  const S raised[] = {S::Lg, S::Lg, S::Lg, S::Lg, S::Xl};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(effective_size(S(i), t.app()), raised[i]) << i;
}

TEST(KeyedFocusHandle, OneHandlePerIdKeptAcrossRenders) {
  fw::TestApp t;
  std::vector<fw::FocusId> a, b;
  fw::testing::TestWindow w(t, {100, 100}, [&](fw::Window& window, fw::App& app) {
    a.push_back(use_keyed_focus_handle("a", window, app).id());
    b.push_back(use_keyed_focus_handle("b", window, app).id());
    return fw::AnyElement(fw::div());
  });
  w.refresh();
  // With a single render `front` and `back` would be the same element and the equality below would
  // prove nothing.
  ASSERT_GE(a.size(), 2u);
  EXPECT_EQ(a.front(), a.back());
  EXPECT_NE(a.front(), b.front());
}

// A checkbox-like value: every render resolves, the test acts through the last setter.
struct Owner {
  std::optional<SignalBinding<bool>> binding;
  std::optional<bool> plain;
  std::vector<bool> told;
  std::vector<bool> shown;
  std::optional<ControllableSetter<bool>> setter;
};

// The render callback and `on_change` hold `o` by reference, so the `Owner` must be declared
// before the window and outlive it.
fw::testing::TestWindow owner_window(fw::TestApp& t, Owner& o) {
  return fw::testing::TestWindow(t, {100, 100}, [&o](fw::Window& window, fw::App& app) {
    auto on_change = std::make_shared<const Controllable<bool>::OnChange>(
        [&o](const bool& v, fw::Window&, fw::App&) { o.told.push_back(v); });
    auto [value, setter] =
        resolve_controllable_value<bool>("box", o.binding, o.plain, false, on_change, window, app);
    o.shown.push_back(value);
    o.setter = setter;
    return fw::AnyElement(fw::div());
  });
}

TEST(ControllableValue, OwnedValueStoresNotifiesThenCallsBack) {
  fw::TestApp t;
  Owner o;
  auto w = owner_window(t, o);
  w.draw();
  // A copy, so both actions use one snapshot whose `rendered` is still false; only the comparison
  // with the stored value can silence the second.
  const auto setter = *o.setter;
  // Two actions before the next render: the second compares with the stored value.
  t.update([&](fw::App& app) {
    set_controllable_value(setter, true, w.window(), app);
    set_controllable_value(setter, true, w.window(), app);
  });
  w.draw();
  EXPECT_EQ(o.told, std::vector<bool>{true});
  EXPECT_TRUE(o.shown.back());
}

TEST(ControllableValue, CallerValueIsNeverStoredAndEqualValuesAreQuiet) {
  fw::TestApp t;
  Owner o;
  o.plain = false;
  auto w = owner_window(t, o);
  w.draw();
  t.update([&](fw::App& app) {
    // False equals the drawn value and stays quiet; true differs and is reported, yet the next
    // draw shows false because `o.plain` has not changed.
    set_controllable_value(*o.setter, false, w.window(), app);
    set_controllable_value(*o.setter, true, w.window(), app);
  });
  w.draw();
  EXPECT_EQ(o.told, std::vector<bool>{true});
  EXPECT_FALSE(o.shown.back());
}

TEST(ControllableValue, BindingIsWrittenBeforeTheCallback) {
  fw::TestApp t;
  Owner o;
  bool stored = false;
  std::vector<std::string> order;
  o.binding = SignalBinding<bool>{
      std::make_shared<const std::function<bool(fw::App&)>>([&](fw::App&) { return stored; }),
      std::make_shared<const std::function<void(bool, fw::App&)>>([&](bool v, fw::App&) {
        stored = v;
        // `told` is filled by `on_change`, so finding it empty here shows that the write came
        // first.
        order.push_back(o.told.empty() ? "write first" : "write after the callback");
      })};
  auto w = owner_window(t, o);
  w.draw();
  t.update([&](fw::App& app) { set_controllable_value(*o.setter, true, w.window(), app); });
  EXPECT_TRUE(stored);
  EXPECT_EQ(order, std::vector<std::string>{"write first"});
  EXPECT_EQ(o.told, std::vector<bool>{true});
}

}  // namespace
}  // namespace vorl::components
