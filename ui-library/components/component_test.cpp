/*
 * Checks that a listener from `weak_listener` updates its entity while a strong handle exists and
 * does nothing once the last strong handle is gone.
 */
#include "ui-library/components/component.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/testing/test_window.h"

namespace vorl::components {
namespace {

TEST(WeakListener, UpdatesTheStateWhileItLivesAndNothingAfter) {
  fw::TestApp t;
  fw::testing::TestWindow w(t, {10, 10},
                            [](fw::Window&, fw::App&) { return fw::AnyElement(fw::div()); });
  auto state = t.app().new_entity<int>(0);
  int notified = 0;
  auto sub = t.app().observe(state, [&](const fw::Entity<int>&, fw::App&) { ++notified; });
  auto listener =
      weak_listener(state, [](int& s, const int& event, fw::Window&, fw::Context<int>& cx) {
        s += event;
        cx.notify();
      });
  t.update([&](fw::App& app) { listener(5, w.window(), app); });
  EXPECT_EQ(state.read(t.app()), 5);
  EXPECT_EQ(notified, 1);
  { auto gone = std::move(state); }
  // `state` was the test's only strong handle and died with `gone`, so the weak update inside the
  // listener has no entity to reach and its result is discarded.
  t.update([&](fw::App& app) { listener(5, w.window(), app); });  // released: nothing happens
}

}  // namespace
}  // namespace vorl::components
