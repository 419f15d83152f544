/*
 * Drives watch_window() and the client's connectivity handling with scripted sources, and checks
 * what reaches recording entries. A test changes a FakeWindow inside an update, which runs the
 * callbacks that Focus registered, and then advances the test clock to either side of the 50 ms
 * delay. Entries are added before the events whose calls are counted. The connectivity tests set
 * their provider before they ask for the client.
 */
#include "ui-library/query/focus.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "framework/app/test_app.h"
#include "ui-library/query/client.h"
#include "ui-library/query/connectivity.h"
#include "ui-library/query/testing/recording_entry.h"

namespace vorl::query {
namespace {

using namespace std::chrono_literals;
using testing::add_recording_entry;
using testing::RecordingEntry;

// A window whose activation, hidden state and release the test drives. Its subscriptions may
// outlive it, as the framework's do.
class FakeWindow final : public WatchedWindow {
 public:
  explicit FakeWindow(std::uint64_t id, bool active = false) : id_(id), active_(active) {}

  std::uint64_t window_id() const override { return id_; }
  bool is_active() const override { return active_; }
  bool is_hidden() const override { return hidden_; }
  fw::Subscription observe_activation(std::function<void(bool, fw::App&)> callback) override {
    return add([callback](bool active, bool, fw::App& app) { callback(active, app); },
               Kind::Activation);
  }
  fw::Subscription observe_hidden(std::function<void(bool, fw::App&)> callback) override {
    return add([callback](bool, bool hidden, fw::App& app) { callback(hidden, app); },
               Kind::Hidden);
  }
  fw::Subscription on_release(std::function<void(fw::App&)> callback) override {
    return add([callback](bool, bool, fw::App& app) { callback(app); }, Kind::Release);
  }

  void set_active(bool active, fw::App& app) {
    // Stored before run(), because run() hands the fields to the callbacks as the new state.
    active_ = active;
    run(Kind::Activation, app);
  }
  void set_hidden(bool hidden, fw::App& app) {
    hidden_ = hidden;
    run(Kind::Hidden, app);
  }
  void release(fw::App& app) { run(Kind::Release, app); }
  std::size_t subscriptions() const { return callbacks_->size(); }

 private:
  enum class Kind { Activation, Hidden, Release };
  using Callback = std::function<void(bool, bool, fw::App&)>;
  using Callbacks = std::map<int, std::pair<Kind, Callback>>;

  fw::Subscription add(Callback callback, Kind kind) {
    const int id = next_++;
    (*callbacks_)[id] = {kind, std::move(callback)};
    // Holds the map weakly, so a subscription kept in Focus after the window is gone finds nothing
    // to erase instead of touching a destroyed map.
    return fw::Subscription([weak = std::weak_ptr<Callbacks>(callbacks_), id] {
      if (auto callbacks = weak.lock()) callbacks->erase(id);
    });
  }
  void run(Kind kind, fw::App& app) {
    // Works on a copy, so a callback that ends subscriptions, and so erases from the map, disturbs
    // neither this loop nor the function being run.
    const Callbacks copy = *callbacks_;
    for (const auto& [id, entry] : copy) {
      if (entry.first == kind) entry.second(active_, hidden_, app);
    }
  }

  std::uint64_t id_;
  bool active_;
  bool hidden_ = false;
  int next_ = 0;
  std::shared_ptr<Callbacks> callbacks_ = std::make_shared<Callbacks>();
};

// A connectivity source whose hints the test sends.
class FakeConnectivity final : public ConnectivitySource {
 public:
  explicit FakeConnectivity(bool refuse = false) : refuse_(refuse) {}
  std::optional<fw::Subscription> register_hints(
      std::function<void(ConnectivityLevel)> on_hint) override {
    if (refuse_) return std::nullopt;
    on_hint_ = std::move(on_hint);
    // Reports a level during registration itself, before the caller holds the subscription.
    on_hint_(ConnectivityLevel::InternetAccess);
    return fw::Subscription([this] { on_hint_ = nullptr; });
  }
  // Needs a live registration: `on_hint_` is empty before register_hints() and after its
  // subscription ends, and calling an empty std::function throws.
  void hint(ConnectivityLevel level) { on_hint_(level); }

 private:
  bool refuse_;
  std::function<void(ConnectivityLevel)> on_hint_;
};

class FocusTest : public ::testing::Test {
 protected:
  fw::App& app() { return t.app(); }
  std::shared_ptr<QueryClient> client() {
    return t.update([](fw::App& a) { return query_client(a); });
  }
  void watch(FakeWindow& w) {
    t.update([&](fw::App& a) { watch_window(w, a); });
  }
  void act(const std::function<void(fw::App&)>& f) { t.update(f); }

  fw::TestApp t;
};

TEST_F(FocusTest, SwitchingBetweenTwoWindowsIsNoLossOfFocus) {
  auto entry = add_recording_entry(*client(), {KeySegment::fixed("e")});
  FakeWindow one(1, true);
  FakeWindow two(2);
  watch(one);
  watch(two);
  act([&](fw::App& a) { one.set_active(false, a); });
  // 30 ms is inside the 50 ms delay, so the second window's activation drops the pending check;
  // the full second after it shows that nothing was left to fire.
  t.advance_clock(30ms);
  act([&](fw::App& a) { two.set_active(true, a); });
  t.advance_clock(1s);
  EXPECT_EQ(entry->count("window_focused"), 0);
  EXPECT_TRUE(app().global<Focus>().focused);
}

TEST_F(FocusTest, ComingBackAfterMoreThanFiftyMillisecondsTellsEveryEntryOnce) {
  auto c = client();
  auto first = add_recording_entry(*c, {KeySegment::fixed("a")});
  auto second = add_recording_entry(*c, {KeySegment::fixed("b")});
  FakeWindow one(1, true);
  watch(one);
  act([&](fw::App& a) { one.set_active(false, a); });
  // One millisecond short of kBlurDelay the app still counts as focused; the next step completes
  // the 50 ms, and the check finds no active window.
  t.advance_clock(49ms);
  EXPECT_TRUE(app().global<Focus>().focused);
  t.advance_clock(1ms);
  EXPECT_FALSE(app().global<Focus>().focused);
  EXPECT_EQ(first->count("window_focused"), 0) << "losing focus tells no entry";
  act([&](fw::App& a) { one.set_active(true, a); });
  EXPECT_EQ(first->count("window_focused"), 1);
  EXPECT_EQ(second->count("window_focused"), 1);
}

TEST_F(FocusTest, MinimisingTheOnlyWindowTellsEveryEntryTwice) {
  auto entry = add_recording_entry(*client(), {KeySegment::fixed("e")});
  FakeWindow one(1, true);
  watch(one);
  act([&](fw::App& a) { one.set_hidden(true, a); });
  EXPECT_FALSE(query_app_visible(app()));
  act([&](fw::App& a) { one.set_hidden(false, a); });
  EXPECT_TRUE(query_app_visible(app()));
  // One call for each change of the stored visibility. The window stays active throughout, so no
  // "window_focused" call gets into the list.
  EXPECT_EQ(entry->calls, (std::vector<std::string>{"hidden", "visible"}));
}

TEST_F(FocusTest, ClosingOneOfTwoVisibleWindowsKeepsTheAppVisible) {
  auto entry = add_recording_entry(*client(), {KeySegment::fixed("e")});
  FakeWindow one(1, true);
  FakeWindow two(2);
  watch(one);
  watch(two);
  act([&](fw::App& a) {
    // Going inactive starts the delay, since the other window is inactive too; the release in the
    // same update finds it pending and leaves it, so focus is lost 50 ms from here.
    one.set_active(false, a);
    one.release(a);
  });
  // Lets the deferred callback go, and with it the removed record that owns the three
  // subscriptions.
  t.run_until_parked();
  EXPECT_EQ(one.subscriptions(), 0U);
  EXPECT_TRUE(query_app_visible(app()));
  EXPECT_TRUE(entry->calls.empty());
  t.advance_clock(50ms);
  EXPECT_FALSE(app().global<Focus>().focused) << "focus follows the remaining, inactive window";
  act([&](fw::App& a) { two.set_active(true, a); });
  EXPECT_EQ(entry->count("window_focused"), 1);
}

TEST_F(FocusTest, AWindowIsWatchedOnceAndRegisteringChangesNothing) {
  FakeWindow one(1);
  watch(one);
  watch(one);
  EXPECT_EQ(one.subscriptions(), 3U);
  // The only window is inactive, yet focus keeps its default of true, because watch_window() does
  // not call recompute_focus() when it registers.
  EXPECT_TRUE(app().global<Focus>().focused);
  EXPECT_TRUE(query_app_visible(app()));
}

TEST_F(FocusTest, ConnectivityBurstsApplyOnlyTheLatestValue) {
  auto source = std::make_shared<FakeConnectivity>();
  app().set_global(ConnectivityProvider{source});
  auto c = client();
  auto entry = add_recording_entry(*c, {KeySegment::fixed("e")});
  t.run_until_parked();
  EXPECT_TRUE(c->watches_connectivity());
  // Nothing runs between these three hints, so only the final None may take effect. Had the middle
  // InternetAccess been applied in turn, the entry could have seen a reconnection; the count of 0
  // rules that out.
  source->hint(ConnectivityLevel::None);
  source->hint(ConnectivityLevel::InternetAccess);
  source->hint(ConnectivityLevel::None);
  t.run_until_parked();
  EXPECT_FALSE(c->online().get_untracked(app()));
  EXPECT_EQ(entry->count("reconnected"), 0);
  // LocalAccess counts as online, so this is a change from offline and gives the single
  // "reconnected" call.
  source->hint(ConnectivityLevel::LocalAccess);
  t.run_until_parked();
  EXPECT_TRUE(c->online().get_untracked(app()));
  EXPECT_EQ(entry->count("reconnected"), 1);
}

TEST_F(FocusTest, OnlyTheLevelNoneCountsAsOffline) {
  const std::pair<ConnectivityLevel, bool> cases[] = {
      {ConnectivityLevel::Unknown, true},
      {ConnectivityLevel::None, false},
      {ConnectivityLevel::LocalAccess, true},
      {ConnectivityLevel::InternetAccess, true},
      {ConnectivityLevel::ConstrainedInternetAccess, true},
      {ConnectivityLevel::Hidden, true}};
  for (const auto& [level, online] : cases) {
    EXPECT_EQ(connectivity_is_online(level), online) << static_cast<int>(level);
  }
}

TEST_F(FocusTest, ARefusedRegistrationLeavesTheClientOnline) {
  app().set_global(ConnectivityProvider{std::make_shared<FakeConnectivity>(true)});
  auto c = client();
  t.run_until_parked();
  EXPECT_FALSE(c->watches_connectivity());
  EXPECT_TRUE(c->online().get_untracked(app()));
}

TEST_F(FocusTest, ChangesBeforeTheClientExistsOnlyUpdateFocus) {
  FakeWindow one(1, true);
  watch(one);
  act([&](fw::App& a) { one.set_hidden(true, a); });
  EXPECT_FALSE(query_app_visible(app()));
  // The visibility change above was stored in Focus first; set_app_visible() then found no client
  // and returned without creating one.
  EXPECT_EQ(existing_query_client(app()), nullptr);
}

}  // namespace
}  // namespace vorl::query
