/*
 * Runs paged queries against an in-memory page server and checks which pages are asked for, which
 * stay held and what the fetch state reports. The fixture's options send page requests to the
 * server, and observing installs the paged fetcher and waits for the first load. A test then
 * starts a fetch inside an update, runs the executor until parked, and compares the server's
 * request log with the observer's pages.
 */
#include "ui-library/query/infinite.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "framework/app/test_app.h"
#include "ui-library/query/observer.h"
#include "ui-library/query/testing/fake_source.h"

namespace vorl::query::paged {
struct Page {
  int number = 0;
  std::optional<int> next;  // the following page's number
  friend bool operator==(const Page&, const Page&) = default;
};
}  // namespace vorl::query::paged

// Must be declared before anything formats a Page, since a specialisation may not follow its first
// implicit use.
template <>
struct fmt::formatter<vorl::query::paged::Page> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(const vorl::query::paged::Page& p, Context& ctx) const {
    return fmt::format_to(ctx.out(), "Page {}", p.number);
  }
};

namespace vorl::query {
namespace {

using paged::Page;
using testing::DbKey;
using Data = InfiniteData<Page, int>;
using Infinite = InfiniteQueryOptions<DbKey, Page, int>;
using Observer = QueryObserver<DbKey, Data>;

// Pages 1..n, each naming the next; answers on a later turn of the background executor.
struct PageServer {
  int last = 5;
  // Pages listed here are still served, but their next is empty even when a later page exists.
  std::set<int> without_next;
  std::set<int> failing;
  std::vector<int> asked;

  // The page and the verdict are copied into the coroutine when it is called, so a later change to
  // the server does not alter an answer already on its way.
  static fw::Task<std::expected<Page, std::string>> answer(Page page, bool fail) {
    if (fail) co_return std::unexpected(std::string("page failed"));
    co_return page;
  }
};

class InfiniteQueryTest : public ::testing::Test {
 protected:
  fw::App& app() { return t.app(); }

  Infinite options() {
    Infinite o;
    o.key = DbKey{"search"};
    o.fetch_page = [this](std::shared_ptr<const DbKey>, int number, FetcherContext) {
      server.asked.push_back(number);
      // With last at 5, page 4 names 5 and page 5 names none.
      Page page{number, number < server.last && !server.without_next.contains(number)
                            ? std::optional<int>(number + 1)
                            : std::nullopt};
      return PageServer::answer(page, server.failing.contains(number));
    };
    o.initial_page_param = [](const DbKey&) { return 1; };
    o.next_page_param = [](const Page& last, const int&, const Data&) { return last.next; };
    // Pages carry no link backwards, so it is worked out from the number: page 2 gives 1, page 1
    // gives nothing.
    o.previous_page_param = [](const Page& first, const int&, const Data&) {
      return first.number > 1 ? std::optional<int>(first.number - 1) : std::nullopt;
    };
    return o;
  }
  std::shared_ptr<Observer> observe(Infinite o) {
    // Comes first because the observer is given o.query, which has to carry the fetcher by then.
    install_paged_fetcher(o);
    auto observer = t.update([&](fw::App& a) { return Observer::observe({o.key, o.query}, a); });
    t.run_until_parked();
    return observer;
  }
  void next_page(Observer& observer) {
    t.update([&](fw::App& a) { observer.fetch_next_page(a); });
    t.run_until_parked();
  }
  void fetch(Observer& observer, PageDirection direction) {
    t.update([&](fw::App& a) {
      auto entry = observer.entry(a);
      // The direction is set before the fetch starts, so that this fetch runs with it.
      entry->set_pending_direction(direction);
      entry->fetch_entry(false, a);
    });
    t.run_until_parked();
  }
  static std::vector<int> numbers(const Data& data) {
    std::vector<int> out;
    for (const auto& p : data.pages) out.push_back(p->number);
    return out;
  }
  std::vector<int> pages(Observer& observer) { return numbers(*observer.data(app())); }

  fw::TestApp t;
  PageServer server;
};

TEST_F(InfiniteQueryTest, AFirstLoadFetchesTheFirstPageWhateverTheDirection) {
  auto o = options();
  install_paged_fetcher(o);
  auto task = t.update([&](fw::App& a) {
    // The entry is made without an observer, so the direction can be set before its first fetch.
    auto [entry, created] =
        get_or_create_entry<DbKey, Data, std::string>(*query_client(a), o.key, o.query, a);
    entry->set_pending_direction(PageDirection::Next);
    return entry->fetch_and_wait(a);
  });
  t.run_until_parked();
  auto outcome = task->try_recv();
  ASSERT_TRUE(outcome && outcome->has_value());
  EXPECT_EQ(numbers(*outcome->value().value()), std::vector<int>{1});
  EXPECT_EQ(outcome->value().value()->page_params, std::vector<int>{1});
}

TEST_F(InfiniteQueryTest, NextPagesAppendUntilTheLastPageNamesNoNext) {
  // Page 1 names 2 and page 2 names nothing, so one extra page uses up the list.
  server.last = 2;
  auto observer = observe(options());
  EXPECT_TRUE(has_next_page(*observer->entry(app()), app()));
  next_page(*observer);
  EXPECT_EQ(pages(*observer), (std::vector<int>{1, 2}));
  EXPECT_FALSE(has_next_page(*observer->entry(app()), app()));
  const auto held = observer->data(app());
  next_page(*observer);
  EXPECT_EQ(server.asked, (std::vector<int>{1, 2})) << "no next parameter: nothing fetched";
  EXPECT_EQ(observer->data(app()), held);
  EXPECT_EQ(observer->entry(app())->fetch_state().status, FetchStatus::Idle);
}

TEST_F(InfiniteQueryTest, MaxPagesDropsFromTheFarEnd) {
  auto o = options();
  // Going forward, page 4 pushes out page 1. Going back, page 1 is asked for again because 2 is
  // then the first held, and page 4 drops off the other end.
  o.max_pages = 3;
  auto observer = observe(o);
  next_page(*observer);
  next_page(*observer);
  EXPECT_EQ(pages(*observer), (std::vector<int>{1, 2, 3}));
  next_page(*observer);
  EXPECT_EQ(pages(*observer), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(observer->data(app())->page_params, (std::vector<int>{2, 3, 4}));
  fetch(*observer, PageDirection::Previous);
  EXPECT_EQ(pages(*observer), (std::vector<int>{1, 2, 3}));
}

TEST_F(InfiniteQueryTest, ARefetchStopsWhereAPageNoLongerNamesANext) {
  auto observer = observe(options());
  for (int i = 0; i < 4; ++i) next_page(*observer);
  ASSERT_EQ(pages(*observer), (std::vector<int>{1, 2, 3, 4, 5}));
  // Page 3 is still served but ends the chain, so the old pages 4 and 5 are neither asked for nor
  // kept.
  server.without_next = {3};
  server.asked.clear();
  t.update([&](fw::App& a) { observer->refetch(a); });
  t.run_until_parked();
  EXPECT_EQ(server.asked, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(pages(*observer), (std::vector<int>{1, 2, 3}));
}

TEST_F(InfiniteQueryTest, ARefetchWithoutParametersStartsFromTheInitialOne) {
  auto o = options();
  o.query = std::make_shared<QueryOptions<DbKey, Data, std::string>>();
  auto initial = std::make_shared<QueryOptions<DbKey, Data, std::string>>();
  initial->initial_data = [](fw::App&) {
    Data d;
    // Only the page is filled in; page_params stays empty, which leaves the refetch no parameter
    // to reuse.
    d.pages.push_back(std::make_shared<const Page>(Page{9, std::nullopt}));
    return std::optional<Data>(d);
  };
  o.query = initial;
  auto observer = observe(o);
  EXPECT_TRUE(server.asked.empty());
  t.update([&](fw::App& a) { observer->refetch(a); });
  t.run_until_parked();
  // One page was held and one is fetched, although the new page 1 names page 2.
  EXPECT_EQ(server.asked, std::vector<int>{1});
  EXPECT_EQ(pages(*observer), std::vector<int>{1});
}

TEST_F(InfiniteQueryTest, AFailingPageFailsTheWholeRefetchAndKeepsTheOldPages) {
  auto observer = observe(options());
  for (int i = 0; i < 3; ++i) next_page(*observer);
  const auto held = observer->data(app());
  // Pages 1 to 4 are held here. The refetch gets a new page 1, stops at page 2, and stores
  // neither.
  server.failing = {2};
  server.asked.clear();
  t.update([&](fw::App& a) { observer->refetch(a); });
  t.run_until_parked();
  EXPECT_EQ(server.asked, (std::vector<int>{1, 2}));
  const auto state = observer->entry(app())->state().get_untracked(app());
  EXPECT_EQ(state.status, QueryStatus::Error);
  EXPECT_EQ(*state.error, "page failed");
  EXPECT_EQ(state.data, held);
}

TEST_F(InfiniteQueryTest, ANextPageRequestDuringAFetchDoesNothing) {
  auto observer = observe(options());
  t.update([&](fw::App& a) {
    // Both calls share one update, so the refetch is still running when the next page is
    // requested. The two requests for page 1 are the first load and the refetch.
    observer->refetch(a);
    observer->fetch_next_page(a);
  });
  t.run_until_parked();
  EXPECT_EQ(server.asked, (std::vector<int>{1, 1}));
  EXPECT_EQ(observer->entry(app())->fetch_state().reason, 0);
}

TEST_F(InfiniteQueryTest, TheFetchStateTellsANextPageFetchFromARefetch) {
  auto observer = observe(options());
  std::vector<std::uint8_t> reasons;
  auto client = t.update([](fw::App& a) { return query_client(a); });
  // Set after the first load, so that load is not among the recorded reasons.
  client->set_inspector(std::make_shared<QueryInspector>([&](const QueryInspectEvent& e, fw::App&) {
    if (e.code == inspect::kFetchStarted) reasons.push_back(e.flags);
  }));
  const auto erased_status = [&] {
    const std::shared_ptr<const ErasedQueryEntry> entry = observer->entry(app());
    return entry->entry_fetch_status(app());
  };
  // The hint belongs to the running fetch: an ended one, whether it stored pages or gave up,
  // leaves none behind.
  t.update([&](fw::App& a) { observer->fetch_next_page(a); });
  // Checked before the executor runs, while the fetch is still in progress.
  EXPECT_EQ(erased_status(), (std::pair{FetchStatus::Fetching, std::uint8_t{1}}));
  t.run_until_parked();
  EXPECT_EQ(erased_status(), (std::pair{FetchStatus::Idle, std::uint8_t{0}}));
  server.failing = {3};
  next_page(*observer);
  EXPECT_EQ(observer->entry(app())->state().get_untracked(app()).status, QueryStatus::Error);
  EXPECT_EQ(erased_status(), (std::pair{FetchStatus::Idle, std::uint8_t{0}}));
  server.failing.clear();
  t.update([&](fw::App& a) { observer->refetch(a); });
  t.run_until_parked();
  // In order: the next page that arrived, the one that failed, and the refetch. A failed fetch has
  // started too, so it counts.
  EXPECT_EQ(reasons, (std::vector<std::uint8_t>{1, 1, 0}));
  EXPECT_EQ(erased_status(), (std::pair{FetchStatus::Idle, std::uint8_t{0}}));
  EXPECT_EQ(fmt::format("{}", Data{{std::make_shared<const Page>(Page{1, 2})}, {1}}),
            "InfiniteData { pages: [Page 1], page_params: [1] }");
}

}  // namespace
}  // namespace vorl::query
