/*
 * Runs await_update_check against a small receiving entity and checks the three ways a check can
 * end: with a value, with an exception, and with nobody left to tell. Each test spawns the check
 * in the background and the waiting task in the foreground, detaches it, and runs the app until
 * nothing is left to do before it looks at the entity.
 */
#include "app/start/update_task.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "framework/app/test_app.h"

namespace velpra::ui::start {
namespace {

struct Prefs {
  bool auto_install = false;
};

// Stands in for the self-update entity.
struct Receiver {
  std::optional<std::expected<int, std::string>> outcome;
  Prefs prefs;
  int calls = 0;
  void check_finished(std::expected<int, std::string> o, Prefs p, fw::Context<Receiver>&) {
    outcome = std::move(o);
    prefs = p;
    ++calls;
  }
};

fw::Task<int> found_release() { co_return 42; }
fw::Task<int> broken_check() {
  // The co_return below is unreachable but makes this a coroutine. Without it the exception would
  // leave the call itself, in the test body, and not arrive through the task's join.
  throw std::runtime_error("the feed reader broke");
  co_return 0;
}

TEST(UpdateTask, HandsTheOutcomeAndPrefsToTheEntity) {
  fw::TestApp t;
  auto entity = t.update([](fw::App& app) { return app.new_entity<Receiver>(Receiver{}); });
  const auto cx = t.to_async();
  cx.foreground()
      .spawn(await_update_check(cx, entity.downgrade(), cx.background().spawn(found_release()),
                                Prefs{.auto_install = true}))
      .detach();
  t.run_until_parked();
  t.update([&](fw::App& app) {
    const Receiver& r = entity.read(app);
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(r.outcome, 42);
    EXPECT_TRUE(r.prefs.auto_install);
  });
}

TEST(UpdateTask, AFailedCheckArrivesAsItsText) {
  fw::TestApp t;
  auto entity = t.update([](fw::App& app) { return app.new_entity<Receiver>(Receiver{}); });
  const auto cx = t.to_async();
  cx.foreground()
      .spawn(await_update_check(cx, entity.downgrade(), cx.background().spawn(broken_check()),
                                Prefs{}))
      .detach();
  t.run_until_parked();
  t.update([&](fw::App& app) {
    const Receiver& r = entity.read(app);
    // The outer optional tells whether check_finished was called, the inner expected whether the
    // check succeeded.
    ASSERT_TRUE(r.outcome.has_value());
    ASSERT_FALSE(r.outcome->has_value());
    EXPECT_NE(r.outcome->error().find("the feed reader broke"), std::string::npos)
        << r.outcome->error();
  });
}

TEST(UpdateTask, AReleasedEntityEndsTheTaskSilently) {
  fw::TestApp t;
  // The strong handle is a temporary that ends inside the lambda, so the entity has no owner left
  // before the task starts.
  auto weak = t.update([](fw::App& app) { return app.new_entity<Receiver>(Receiver{}).downgrade(); });
  const auto cx = t.to_async();
  cx.foreground()
      .spawn(await_update_check(cx, weak, cx.background().spawn(found_release()), Prefs{}))
      .detach();
  t.run_until_parked();
  EXPECT_FALSE(weak.upgrade());
}

}  // namespace
}  // namespace velpra::ui::start
