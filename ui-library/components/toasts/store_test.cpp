/*
 * Checks the toast builders first, then the store steps on plain `ToastStore` values. Those steps
 * take the time as an argument, so the tests pass made-up instants and never wait. The last test
 * goes through a `TestApp` to see that readers of the signal are told.
 */
#include "ui-library/components/toasts/store.h"

#include <gtest/gtest.h>

#include <chrono>

#include "framework/app/test_app.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;

const fw::Instant kT0 = fw::Instant{} + 10s;

std::vector<std::string> ids_of(const ToastStore& s) {
  std::vector<std::string> out;
  for (const Toast& t : s.toasts) out.push_back(t.id);
  return out;
}

TEST(ToastBuilders, EmptyTextsLeaveFieldsUnsetAndActionsAppend) {
  Toast t = toast_titled("", "");
  EXPECT_FALSE(t.title);
  EXPECT_TRUE(t.id.empty());
  EXPECT_FALSE(t.duration);
  EXPECT_FALSE(t.icon);
  EXPECT_TRUE(t.open);
  EXPECT_TRUE(t.close);
  t = toast_with_description(toast_titled_owned("app-updated", std::string("Updated")),
                             "What changed");
  EXPECT_EQ(std::get<std::string>(*t.title), "Updated");
  ASSERT_TRUE(t.description);
  EXPECT_FALSE(toast_with_description(t, "").description);
  // An empty text also clears a description that was already set.
  t = toast_with_description_owned(std::move(t), "");
  EXPECT_FALSE(t.description);

  ToastAction first, second;
  first.label = "One";
  second.label = "Two";
  t = toast_with_actions(std::move(t), {});
  EXPECT_TRUE(t.actions.empty());
  t = toast_with_actions(std::move(t), {first});
  // The second call adds to the list instead of replacing it, so the order of calls is the order
  // of the actions.
  t = toast_with_actions(std::move(t), {second});
  ASSERT_EQ(t.actions.size(), 2u);
  EXPECT_EQ(t.actions[0].label, "One");
  EXPECT_EQ(t.actions[1].label, "Two");
}

TEST(ToastStoreOps, GeneratedIdsAreNeverReused) {
  ToastStore s;
  EXPECT_EQ(add_toast_to(s, toast_titled("", "a"), kT0), "toast-1");
  dismiss_toast_in(s, "toast-1", kT0);
  // The store is empty again after pruning, yet the number goes on to 2 because it comes from the
  // counter and not from the list.
  EXPECT_EQ(add_toast_to(s, toast_titled("", "b"), kT0 + 1s), "toast-2");  // toast-1 pruned
  EXPECT_EQ(ids_of(s), std::vector<std::string>{"toast-2"});
}

TEST(ToastStoreOps, KeepsTheNewestMaxAndNothingWithMaxZero) {
  ToastStore s;
  // Six toasts against the default `max` of 5 push out `t1`.
  for (int i = 1; i <= 6; ++i) add_toast_to(s, toast_titled("t" + std::to_string(i), "x"), kT0);
  EXPECT_EQ(ids_of(s), (std::vector<std::string>{"t2", "t3", "t4", "t5", "t6"}));
  ToastStore none;
  none.max = 0;
  EXPECT_EQ(add_toast_to(none, toast_titled("", "x"), kT0), "toast-1");
  EXPECT_TRUE(none.toasts.empty());
}

TEST(ToastStoreOps, RaisingAnIdAgainUpdatesInPlace) {
  ToastStore s;
  add_toast_to(s, toast_titled("a", "first"), kT0);
  add_toast_to(s, toast_titled("b", "other"), kT0);
  // Set by hand so that the 3 found at the end can only have been carried over by the updates.
  s.toasts[0].restart_count = 3;

  add_toast_to(s, toast_titled("a", "second"), kT0 + 150ms);  // too soon for a pulse
  EXPECT_EQ(s.toasts[0].bump_count, 0u);
  EXPECT_EQ(s.toasts[0].updated_at, kT0);
  EXPECT_EQ(std::get<std::string>(*s.toasts[0].title), "second");

  // Only 100 ms after the previous update, but that one left `updated_at` at `kT0`, so the gap
  // counted is 250 ms and the toast pulses.
  add_toast_to(s, toast_titled("a", "third"), kT0 + 250ms);
  EXPECT_EQ(ids_of(s), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.toasts[0].bump_count, 1u);
  EXPECT_EQ(s.toasts[0].updated_at, kT0 + 250ms);
  EXPECT_EQ(s.toasts[0].restart_count, 3u);  // its timer keeps running
}

TEST(ToastStoreOps, DismissKeepsTheFirstCloseAndPrunesAfterTheExit) {
  ToastStore s;
  add_toast_to(s, toast_titled("a", "x"), kT0);
  add_toast_to(s, toast_titled("b", "x"), kT0);
  dismiss_toast_in(s, "a", kT0 + 1s);
  dismiss_toast_in(s, "a", kT0 + 1100ms);
  EXPECT_EQ(s.toasts[0].closed_at, kT0 + 1s);
  // An unknown id changes nothing, and `a` has been closed for just 100 ms, so both toasts remain.
  dismiss_toast_in(s, "missing", kT0 + 1100ms);
  EXPECT_EQ(s.toasts.size(), 2u);
  add_toast_to(s, toast_titled("c", "x"), kT0 + 1100ms);  // closed 100 ms ago: still there
  EXPECT_EQ(ids_of(s), (std::vector<std::string>{"a", "b", "c"}));
  add_toast_to(s, toast_titled("d", "x"), kT0 + 1300ms);  // 300 ms: gone
  EXPECT_EQ(ids_of(s), (std::vector<std::string>{"b", "c", "d"}));
}

TEST(ToastStoreOps, AClosedToastIsPrunedTwoHundredMillisecondsAfterItsClose) {
  // The 199 and 200 ms rows pin the limit as inclusive. Adding `b` is what triggers the pruning of
  // `a`.
  for (const auto& [since, kept] : {std::pair{150ms, true}, {199ms, true}, {200ms, false}}) {
    ToastStore s;
    add_toast_to(s, toast_titled("a", "x"), kT0);
    dismiss_toast_in(s, "a", kT0);
    add_toast_to(s, toast_titled("b", "x"), kT0 + since);
    const std::vector<std::string> expected =
        kept ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"b"};
    EXPECT_EQ(ids_of(s), expected) << since.count() << " ms";
  }
}

TEST(ToastStoreOps, OperationsNotifyReadersEvenWithoutAChange) {
  fw::TestApp t;
  fw::App& app = t.app();
  auto store = toast_store(app);
  int seen = 0;
  // The computed value reads the store, so it runs again only after the store has reported a
  // change. Counting its runs therefore counts the notifications that arrived between reads.
  auto counter = use::Signal<int>::computed(
      [store, &seen](fw::App& a) {
        (void)store.get(a);
        return ++seen;
      },
      app);
  (void)counter.get(app);
  const std::string id = add_toast(toast_titled("", "x"), app);
  EXPECT_EQ(id, "toast-1");
  (void)counter.get(app);
  dismiss_toast("nobody", app);
  (void)counter.get(app);
  // One run for the first read, one after the add and one after dismissing an id nobody holds.
  EXPECT_EQ(seen, 3);
}

}  // namespace
}  // namespace vorl::components
