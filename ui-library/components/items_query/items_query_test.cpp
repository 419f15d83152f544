/*
 * Runs the debounced items state inside a harness window with a source that records its loads.
 * Each render of the fixture takes the snapshot first and hands in the text second, so a load
 * shows up one render after the text was applied. The tests change the text or a setting, move the
 * harness clock, and compare the recorded loads and the last snapshot.
 */
#include "ui-library/components/items_query/items_query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/use/effect.h"

namespace vorl::components {
namespace {

using namespace std::chrono_literals;
using overlay_testing::full_root;
using overlay_testing::Harness;

// A source that "loads" synchronously: each notification of the term is one load, whose items
// are the term with 1 and 2 appended.
class RecordingSource final : public ItemsSource<std::string> {
 public:
  RecordingSource(ItemsTermSignal term, fw::App& app)
      : watch_(use::watch(
            term,
            [this](const std::optional<std::string>& t, fw::App&) {
              // The marker keeps a notification without a value apart from an applied empty text,
              // which is recorded as "".
              loads.push_back(t.value_or("<none>"));
              const std::string base = t.value_or("");
              loaded_ = std::make_shared<const std::vector<std::string>>(
                  std::vector<std::string>{base + "1", base + "2"});
            },
            app)) {}

  std::shared_ptr<const std::vector<std::string>> items(fw::App&) override { return loaded_; }
  bool is_loading(fw::App&) override { return loading; }
  bool is_pending(fw::App&) override { return pending; }

  std::vector<std::string> loads;
  bool loading = false;
  bool pending = false;

 private:
  use::EffectDisposer watch_;
  std::shared_ptr<const std::vector<std::string>> loaded_;
};

// A control drawing an items query each render: the snapshot first, then the hand-in of `text`.
struct QueryFixture {
  Harness h;
  std::string text;
  bool drawn = true;
  fw::Duration debounce = 300ms;
  int loader_calls = 0;
  std::shared_ptr<RecordingSource> source;
  std::vector<std::vector<std::string>> snapshots;  // the items seen by each render
  ItemsSnapshot<std::string> last;

  // The debounce comes in through the constructor because `h.set` already draws once, and the
  // state keeps the value of that first render.
  explicit QueryFixture(fw::Duration first_debounce = 300ms) : debounce(first_debounce) {
    h.set([this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      if (drawn) {
        ItemsQuery<std::string> query;
        query.debounce = debounce;
        query.loader = [this](ItemsTermSignal term, fw::App& app) {
          ++loader_calls;
          source = std::make_shared<RecordingSource>(std::move(term), app);
          return std::static_pointer_cast<ItemsSource<std::string>>(source);
        };
        auto state = use_items_query_state(std::move(query), fw::ElementId("select"), w, a);
        last = items_query_snapshot(state, a);
        // The dereference needs no check, as a snapshot holds an empty list when nothing is
        // loaded.
        snapshots.push_back(*last.items);
        set_items_query_term(state, text, a);
      }
      return fw::AnyElement(full_root());
    });
  }

  void type(std::string t) {
    text = std::move(t);
    h.refresh();
  }
  // Lets the executor run what is due now, then draws.
  void settle() {
    h.t.run_until_parked();
    h.refresh();
  }
  void wait(fw::Duration d) {
    h.advance(d);
    settle();
  }
  // Empty until the loader has run, since `source` is set inside it.
  std::vector<std::string> loads() const { return source ? source->loads : std::vector<std::string>{}; }
};

TEST(ItemsQuery, TheFirstTextIsAppliedOnTheNextTurnAndNotInTheRenderThatHandedItIn) {
  QueryFixture f;
  ASSERT_FALSE(f.snapshots.empty());
  // Nothing loaded in the render that handed the text in: an empty list, not an error.
  EXPECT_TRUE(f.snapshots.front().empty());
  f.settle();
  EXPECT_EQ(f.loads(), std::vector<std::string>{""});
  EXPECT_EQ(*f.last.items, (std::vector<std::string>{"1", "2"}));
}

// "a" is handed in at 0 ms and "ab" at 100 ms. At 399 ms a wait begun by "a" would have ended, yet
// nothing is loaded; at 400 ms, 300 ms after "ab", the one load comes.
TEST(ItemsQuery, TextsTypedInsideTheDebounceApplyOnlyTheLastOneAfterIt) {
  QueryFixture f;
  f.settle();
  f.type("a");
  f.h.advance(100ms);
  f.type("ab");
  f.wait(299ms);
  EXPECT_EQ(f.loads(), std::vector<std::string>{""}) << "the wait restarted with ab";
  f.wait(1ms);
  EXPECT_EQ(f.loads(), (std::vector<std::string>{"", "ab"}));
  EXPECT_EQ(*f.last.items, (std::vector<std::string>{"ab1", "ab2"}));
}

TEST(ItemsQuery, RenderingTheSameTextAgainDoesNotRestartTheWait) {
  QueryFixture f;
  f.settle();
  f.type("x");
  // Each refresh hands in "x" again and returns early because it equals `last_term`. If it
  // restarted the wait, the last restart at 250 ms would put the load off to 550 ms.
  for (int i = 0; i < 5; ++i) {
    f.h.advance(50ms);
    f.h.refresh();
  }
  f.wait(50ms);  // 300 ms after "x" was handed in
  EXPECT_EQ(f.loads(), (std::vector<std::string>{"", "x"}));
  f.wait(1s);
  EXPECT_EQ(f.loads(), (std::vector<std::string>{"", "x"}));
}

// "ab" differs from the last text handed in, "abc", so it does start a new wait and drops the one
// for "abc". When that wait ends, the signal is set to the value it already has, and the watch is
// not notified.
TEST(ItemsQuery, ReturningToTheAppliedTextWithinTheDebounceStartsNoLoad) {
  QueryFixture f;
  f.settle();
  f.type("ab");
  f.wait(300ms);
  ASSERT_EQ(f.loads(), (std::vector<std::string>{"", "ab"}));
  f.type("abc");
  f.h.advance(100ms);
  f.type("ab");
  f.wait(1s);
  EXPECT_EQ(f.loads(), (std::vector<std::string>{"", "ab"}));
}

// With no delay the task skips the timer, so letting the executor run is enough and the clock need
// not move.
TEST(ItemsQuery, AZeroDebounceAppliesEveryChangeOnTheNextTurn) {
  QueryFixture f(0ms);
  f.settle();
  f.type("a");
  f.settle();
  f.type("ab");
  f.settle();
  EXPECT_EQ(f.loads(), (std::vector<std::string>{"", "a", "ab"}));
}

TEST(ItemsQuery, TheLoaderRunsOncePerStateAndLaterSettingsAreIgnored) {
  QueryFixture f;
  f.settle();
  f.debounce = 0ms;  // a later render's debounce has no effect
  f.type("a");
  // Had the new zero debounce counted, this would already load "a"; the state still waits its 300
  // ms.
  f.settle();
  EXPECT_EQ(f.loader_calls, 1);
  EXPECT_EQ(f.loads(), std::vector<std::string>{""});
  f.wait(300ms);
  EXPECT_EQ(f.loads(), (std::vector<std::string>{"", "a"}));

  // A control that stops drawing drops its state and its waiting text; drawn again it starts
  // afresh with a new source.
  f.type("b");
  f.drawn = false;
  f.h.refresh();
  // Keeps the first source alive and readable after its state is gone and the loader has put
  // another one in `source`.
  const std::shared_ptr<RecordingSource> old = f.source;
  f.drawn = true;
  // One second is well past the 300 ms that "b" was waiting for, so a surviving task would have
  // reached the old source. For the new state "b" is the first text and needs no debounce.
  f.wait(1s);
  EXPECT_EQ(old->loads, (std::vector<std::string>{"", "a"}));
  EXPECT_EQ(f.loader_calls, 2);
  EXPECT_EQ(f.loads(), std::vector<std::string>{"b"});
}

TEST(ItemsQuery, TheSnapshotPassesTheSourceFlagsAndSharesItsList) {
  QueryFixture f;
  f.settle();
  // The flags are read when a snapshot is taken and announce nothing themselves, so `last` changes
  // with the next refresh.
  f.source->loading = true;
  f.h.refresh();
  EXPECT_TRUE(f.last.is_loading);
  EXPECT_FALSE(f.last.is_pending);
  f.source->pending = true;
  f.source->loading = false;
  f.h.refresh();
  EXPECT_FALSE(f.last.is_loading);
  EXPECT_TRUE(f.last.is_pending);
  EXPECT_EQ(f.last.items, f.source->items(f.h.app())) << "the list is handed out, not copied";
}

}  // namespace
}  // namespace vorl::components
