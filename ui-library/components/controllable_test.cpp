/*
 * Exercises the change rule for a value held in a state entity, passed by the program or bound to
 * a signal. The equality cases go through one helper that counts callbacks and notifications, so a
 * pair of zeros means the request was dropped before anything was stored. The other tests make a
 * change and then read the value back, which shows where it ended up. Changes through
 * `set_controllable` run inside an app update because it needs both the window and the app.
 */
#include "ui-library/components/controllable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"

namespace vorl::components {
namespace {

struct Fixture {
  fw::TestApp t;
  fw::testing::TestWindow w{
      t, {100, 100}, [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); }};
};

// Sets `next` on an uncontrolled value holding `start`; reports whether the callback ran and
// whether the state was notified.
template <class T>
std::pair<int, int> set_uncontrolled(T start, T next) {
  // A fresh app and window per call keep the counts of one case out of the next.
  Fixture f;
  int calls = 0, notifies = 0;
  Controllable<T> c;
  c.state = f.t.app().new_entity<T>(start);
  auto sub = f.t.app().observe(*c.state, [&](const fw::Entity<T>&, fw::App&) { ++notifies; });
  c.on_change = std::make_shared<const typename Controllable<T>::OnChange>(
      [&](const T&, fw::Window&, fw::App&) { ++calls; });
  // The counts are read after the update has returned, by which time the observer has heard of the
  // change.
  f.t.update([&](fw::App& app) { set_controllable(c, next, f.w.window(), app); });
  return {calls, notifies};
}

TEST(Controllable, ChangesFollowTheValueTypesEquality) {
  const double nan = std::nan("");
  // (callback calls, notifications)
  EXPECT_EQ(set_uncontrolled<bool>(true, true), std::pair(0, 0));
  EXPECT_EQ(set_uncontrolled<bool>(true, false), std::pair(1, 1));
  EXPECT_EQ(set_uncontrolled<std::vector<double>>({1, 2}, {1, 2}), std::pair(0, 0));
  // 1 equals 1, but NaN does not equal NaN, so the two lists differ although they were written
  // alike, and the change is stored and told.
  EXPECT_EQ(set_uncontrolled<std::vector<double>>({1, nan}, {1, nan}), std::pair(1, 1));
  EXPECT_EQ(set_uncontrolled<std::vector<double>>({1, 2}, {2, 1}), std::pair(1, 1));
  std::unordered_map<std::string, float> a{{"x", 1}, {"y", 2}, {"z", 3}};
  std::unordered_map<std::string, float> b;
  // Filling `b` in another key order gives the same content, so the maps compare equal.
  for (auto key : {"z", "x", "y"}) b[key] = a[key];
  EXPECT_EQ(set_uncontrolled(a, b), std::pair(0, 0));
  std::unordered_set<std::string> s1{"a", "b", "c"}, s2{"c", "b", "a"};
  EXPECT_EQ(set_uncontrolled(s1, s2), std::pair(0, 0));
  using Range = std::optional<std::pair<double, double>>;
  EXPECT_EQ(set_uncontrolled<Range>(std::nullopt, std::nullopt), std::pair(0, 0));
  // An empty optional differs from one that holds a pair, whatever the pair is.
  EXPECT_EQ(set_uncontrolled<Range>(std::nullopt, std::pair(0.0, 1.0)), std::pair(1, 1));
  EXPECT_EQ(set_uncontrolled<Range>(std::pair(0.0, 1.0), std::nullopt), std::pair(1, 1));
}

TEST(Controllable, UncontrolledValueIsStored) {
  Fixture f;
  f.t.update([&](fw::App& app) {
    Controllable<int> c;
    c.state = app.new_entity<int>(1);
    set_controllable(c, 5, f.w.window(), app);
    EXPECT_EQ(current_controllable_value(c, app), 5);
  });
}

TEST(Controllable, ControlledValueCallsBackButKeepsShowingThePassedValue) {
  Fixture f;
  f.t.update([&](fw::App& app) {
    std::vector<bool> told;
    Controllable<bool> c;
    c.value = false;
    c.on_change = std::make_shared<const Controllable<bool>::OnChange>(
        [&](const bool& v, fw::Window&, fw::App&) { told.push_back(v); });
    set_controllable(c, true, f.w.window(), app);
    // Had the first call stored true, this false would count as a change and `told` would hold two
    // entries.
    set_controllable(c, false, f.w.window(), app);  // equal to the passed value: nothing
    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_FALSE(current_controllable_value(c, app));
  });
}

TEST(Controllable, SignalBoundValueWritesThroughAndANewBindingReleasesTheOld) {
  Fixture f;
  f.t.update([&](fw::App& app) {
    use::Signal<bool> first(false, app), second(true, app);
    Controllable<bool> c;
    c.bind(signal_value_callbacks(first));
    // The binding and this copy now share the read function, so its count is 2 until the next
    // `bind` drops the binding's share.
    auto old = c.binding->read;
    set_controllable(c, true, f.w.window(), app);
    EXPECT_TRUE(first.get_untracked(app));
    c.bind(signal_value_callbacks(second));
    EXPECT_EQ(old.use_count(), 1);  // only this test still holds the old pair
    EXPECT_TRUE(current_controllable_value(c, app));
    // `c.value` is still false, so this counts as a change only because the comparison reads the
    // bound signal, which holds true.
    set_controllable(c, false, f.w.window(), app);
    EXPECT_FALSE(second.get_untracked(app));
    EXPECT_TRUE(first.get_untracked(app));
  });
}

TEST(Controllable, ASignalBindingWritesWithEqualitySoTheCurrentValueNotifiesNobody) {
  fw::TestApp t;
  fw::App& app = t.app();
  use::Signal<int> value(3, app);
  int reads = 0;
  auto reader = use::Signal<int>::computed(
      [value, &reads](fw::App& a) {
        // Counts recomputations: the first `get` makes it 1, writing 3 over 3 leaves it there, and
        // writing 4 makes it 2.
        ++reads;
        return value.get(a);
      },
      app);
  const SignalBinding<int> binding = signal_value_callbacks(value);
  EXPECT_EQ(reader.get(app), 3);
  (*binding.write)(3, app);
  EXPECT_EQ(reader.get(app), 3);
  EXPECT_EQ(reads, 1);
  (*binding.write)(4, app);
  EXPECT_EQ(reader.get(app), 4);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ((*binding.read)(app), 4);
}

}  // namespace
}  // namespace vorl::components
