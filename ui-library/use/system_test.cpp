#include "ui-library/use/system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/testing/fake_clipboard.h"

namespace vorl::use {
namespace {

using namespace std::chrono_literals;

struct View {};

TEST(Clipboard, TheCopiedStateLasts2sAfterTheLastCopyAndRedrawsItsView) {
  fw::TestApp t;
  auto& app = t.app();
  auto kept = std::make_shared<fw::testing::FakeClipboard>();
  set_clipboard(app, kept);
  auto view = app.new_entity<View>(View{});
  int redraws = 0;
  auto notified = app.observe_notifications([&](fw::EntityId id, fw::App&) {
    if (id == view.id()) ++redraws;
  });
  auto control = t.update([&](fw::App& app) { return clipboard_for_element(app, view.id(), {}); });
  auto again = t.update(
      [&](fw::App& app) { return clipboard_for_element(app, view.id(), control.clipboard); });
  EXPECT_EQ(again.state, control.state) << "a stored clipboard is given back";
  auto other = t.update([&](fw::App& app) { return clipboard_for_element(app, view.id(), {}); });

  t.update([&](fw::App& app) { copy_to_clipboard("fn main() {}", control.state, app); });
  EXPECT_TRUE(is_copied(control.state, app));
  EXPECT_FALSE(is_copied(other.state, app)) << "another control keeps its own state";
  t.advance_clock(1500ms);
  t.update([&](fw::App& app) { copy_to_clipboard("", control.state, app); });
  t.advance_clock(1999ms);
  EXPECT_TRUE(is_copied(control.state, app)) << "the second copy restarted the 2 s";
  t.advance_clock(1ms);
  EXPECT_FALSE(is_copied(control.state, app));
  using Entry = fw::testing::FakeClipboard::Entry;
  EXPECT_THAT(kept->writes(), ::testing::ElementsAre(Entry{Entry::Kind::Text, "fn main() {}", {}},
                                                     Entry{Entry::Kind::Text, "", {}}));
  EXPECT_EQ(redraws, 3) << "two copies and one reset";
}

TEST(Clipboard, AResetFindsAControlThatIsNoLongerDrawnGone) {
  fw::TestApp t;
  auto view = t.app().new_entity<View>(View{});
  int redraws = 0;
  auto notified = t.app().observe_notifications([&](fw::EntityId id, fw::App&) {
    if (id == view.id()) ++redraws;
  });
  std::optional<ClipboardHandles> control =
      t.update([&](fw::App& app) { return clipboard_for_element(app, view.id(), {}); });
  t.update([&](fw::App& app) { copy_to_clipboard("x", control->state, app); });
  const auto state = control->state.downgrade();
  const int after_copy = redraws;
  control.reset();
  t.run_until_parked();
  EXPECT_FALSE(state.upgrade()) << "the pending reset keeps the state alive";
  t.advance_clock(3s);
  EXPECT_EQ(redraws, after_copy) << "a reset of a state that is gone redraws nothing";
}

}  // namespace
}  // namespace vorl::use
