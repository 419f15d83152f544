/*
 * Answers series, search and page requests for the configured scanlator sites. A request looks up
 * its site, builds an address under the site's root, fetches and parses the body, and turns it
 * into records; the site's `api` picks the Guya or the Ma path. Searches go through `listing`,
 * which hands out a kept listing or queues the caller behind a fetch shared by source id. That
 * fetch is spawned apart from its callers and answers them through `fetch_ended`. Kept listings
 * and queues are guarded by the client's mutex.
 */
#include "src/scanlators/client.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <functional>
#include <map>
#include <mutex>

#include "src/net/site_url.h"
#include "src/payloads/scanlator.h"
#include "src/scanlators/client_async.h"
#include "src/scanlators/series.h"
#include "src/sources/fetch_body.h"
#include "base/text/decimal_id.h"

namespace velpra::scanlators {

// A search waiting for the listing fetch in flight.
struct ListingWaiter {
  // Called once at most: by whoever took the waiter out of the queue under the mutex, or straight
  // away for a kept listing. Move-only because it owns the completion handler.
  std::move_only_function<void(std::exception_ptr, Result<Listing>)> done;
};

// The callers of a listing fetch in flight, in arrival order; the fetch itself answers to none of
// them, so dropping one leaves the others waiting.
struct ListingFetch {
  std::vector<std::shared_ptr<ListingWaiter>> waiters;
};

// State shared by the requests, which hold it by `shared_ptr` across their suspensions. `mutex`
// guards `listings` and `fetching`; the members above it are read without a lock. `io` is a
// reference, so the context must outlive the client.
class ScanlatorSites {
 public:
  ScanlatorSites(asio::io_context& io, ClientConfig config, std::shared_ptr<net::HttpClient> http)
      : io(io), config(std::move(config)), http(std::move(http)) {}
  asio::io_context& io;
  const ClientConfig config;
  const std::shared_ptr<net::HttpClient> http;

  // Listings by source id with the time they were fetched.
  std::mutex mutex;
  // A stale entry stays until the next successful fetch overwrites it, so lookups go through
  // `kept_listing`, which checks the age.
  std::map<std::string, std::pair<std::chrono::steady_clock::time_point, Listing>, std::less<>>
      listings;
  // Listing fetches in flight by source id.
  std::map<std::string, std::shared_ptr<ListingFetch>, std::less<>> fetching;
};

std::expected<std::shared_ptr<ScanlatorSites>, std::string> build_scanlator_sites(
    asio::io_context& io, ClientConfig config) {
  auto http = net::build_http_client(io, config.http);
  if (!http) return std::unexpected(net::display(http.error()));
  return std::make_shared<ScanlatorSites>(io, std::move(config), std::move(*http));
}

std::shared_ptr<ScanlatorSites> build_scanlator_sites(asio::io_context& io,
                                                      std::shared_ptr<net::HttpClient> http,
                                                      ClientConfig config) {
  return std::make_shared<ScanlatorSites>(io, std::move(config), std::move(http));
}

// The span views the client's own config and is valid only while the client lives.
std::span<const ScanlatorSite> scanlator_sites(const ScanlatorSites& client) {
  return client.config.sites;
}

namespace detail {
namespace {

sources::SourceError invalid(const payloads::PayloadError& error) {
  return sources::InvalidResponse{payloads::display(error)};
}

Result<ScanlatorSite> site_of(const ScanlatorSites& c, std::string_view source_id) {
  const ScanlatorSite* site = find_scanlator_site(c.config.sites, source_id);
  if (!site) return std::unexpected(sources::Unsupported{"the site " + std::string(source_id)});
  return *site;
}

// An address under the site's root. Kept out of the coroutines: g++ 12 mishandles arrays held
// across a suspension.
Result<url::Url> api_url(const ScanlatorSite& site, const std::vector<std::string_view>& segments,
                         std::string_view query = {}) {
  auto address = net::join_site_url(site.root, segments);
  if (address && !query.empty()) address = net::with_query(*address, query);
  if (!address) {
    return std::unexpected(sources::InvalidResponse{std::string(net::display(address.error()))});
  }
  return *address;
}

// `slug` counts only for chapters; the listing passes an empty one. Page 2 of the series `abc` is
// `api/v2/series/abc/chapters` with the query `page=2`.
Result<url::Url> ma_page_url(const ScanlatorSite& site, std::string_view what,
                             std::string_view slug, int page) {
  const auto query = "page=" + std::to_string(page);
  if (what == "series") return api_url(site, {"api", "v2", "series"}, query);
  return api_url(site, {"api", "v2", "series", slug, "chapters"}, query);
}

asio::awaitable<Result<records::ParsedManifest>> guya_series(std::shared_ptr<ScanlatorSites> c,
                                                             ScanlatorSite site, std::string slug) {
  auto address = api_url(site, {"api", "series", slug, ""});
  if (!address) co_return std::unexpected(address.error());
  auto body = co_await sources::fetch_source_body(c->http, std::move(*address));
  if (!body) co_return std::unexpected(body.error());
  auto series = payloads::parse_guya_series(*body);
  if (!series) co_return std::unexpected(invalid(series.error()));
  co_return series_from_guya(site, slug, *series);
}

// Reads the series record first, then its chapter pages one after another. A page that fails ends
// the whole request with its error, and the chapters gathered by then are dropped.
asio::awaitable<Result<records::ParsedManifest>> ma_series(std::shared_ptr<ScanlatorSites> c,
                                                           ScanlatorSite site, std::string slug) {
  auto address = api_url(site, {"api", "v2", "series", slug});
  if (!address) co_return std::unexpected(address.error());
  auto body = co_await sources::fetch_source_body(c->http, std::move(*address));
  if (!body) co_return std::unexpected(body.error());
  auto series = payloads::parse_ma_series(*body);
  if (!series) co_return std::unexpected(invalid(series.error()));

  std::vector<payloads::MaChapter> chapters;
  // Pages count from 1, so with `max_pages` at 100 the last one asked for is page 100. Reaching
  // the limit is no error: what was gathered is returned.
  for (int page = 1; page <= c->config.max_pages; ++page) {
    auto list_address = ma_page_url(site, "chapters", slug, page);
    if (!list_address) co_return std::unexpected(list_address.error());
    auto list_body = co_await sources::fetch_source_body(c->http, std::move(*list_address));
    if (!list_body) co_return std::unexpected(list_body.error());
    auto list = payloads::parse_ma_chapters(*list_body);
    if (!list) co_return std::unexpected(invalid(list.error()));
    if (list->results.empty()) break;
    std::ranges::move(list->results, std::back_inserter(chapters));
    // `last` may be absent, which counts as not last, and the next page is asked for.
    if (list->last.value_or(false)) break;
  }
  co_return series_from_ma(site, *series, chapters);
}

// A Guya listing comes in one body, a Ma listing in pages that are gathered before the records are
// built. The result is a shared pointer to const, so the waiters and the kept entry share one
// vector.
asio::awaitable<Result<Listing>> fetch_listing(std::shared_ptr<ScanlatorSites> c,
                                               ScanlatorSite site) {
  if (site.api == SiteApi::Guya) {
    auto address = api_url(site, {"api", "get_all_series", ""});
    if (!address) co_return std::unexpected(address.error());
    auto body = co_await sources::fetch_source_body(c->http, std::move(*address));
    if (!body) co_return std::unexpected(body.error());
    auto listing = payloads::parse_guya_listing(*body);
    if (!listing) co_return std::unexpected(invalid(listing.error()));
    co_return std::make_shared<const std::vector<ListingSearchRecord>>(
        guya_search_records(site, *listing));
  }
  std::vector<payloads::MaListing> entries;
  for (int page = 1; page <= c->config.max_pages; ++page) {
    auto address = ma_page_url(site, "series", {}, page);
    if (!address) co_return std::unexpected(address.error());
    auto body = co_await sources::fetch_source_body(c->http, std::move(*address));
    if (!body) co_return std::unexpected(body.error());
    auto list = payloads::parse_ma_list(*body);
    if (!list) co_return std::unexpected(invalid(list.error()));
    if (list->results.empty()) break;
    std::ranges::move(list->results, std::back_inserter(entries));
    if (list->last) break;
  }
  co_return std::make_shared<const std::vector<ListingSearchRecord>>(
      ma_search_records(site, entries));
}

// With the client's mutex held.
std::optional<Listing> kept_listing(const ScanlatorSites& c, const std::string& source_id) {
  auto kept = c.listings.find(source_id);
  // A listing exactly `listing_lifetime` old is already stale: with 300 s, one fetched at second 0
  // still serves at 299 but not at 300.
  if (kept == c.listings.end() ||
      c.config.now() - kept->second.first >= c.config.listing_lifetime) {
    return std::nullopt;
  }
  return kept->second.second;
}

// May be called with the mutex held, since the callback only posts the handler. Moving it out
// first frees what it captured on return, even if the waiter itself is still referenced.
void complete(const std::shared_ptr<ListingWaiter>& waiter, std::exception_ptr e,
              Result<Listing> result) {
  auto done = std::move(waiter->done);
  done(e, std::move(result));
}

// With the client's mutex held: the fetch of `source_id` is over; its waiters are handed back.
std::vector<std::shared_ptr<ListingWaiter>> take_waiters(ScanlatorSites& c,
                                                         const std::string& source_id) {
  std::vector<std::shared_ptr<ListingWaiter>> waiters;
  if (auto fetch = c.fetching.find(source_id); fetch != c.fetching.end()) {
    waiters = std::move(fetch->second->waiters);
    // With the entry gone, a later search can start a new fetch, and a cancel arriving now finds
    // nothing to remove.
    c.fetching.erase(fetch);
  }
  return waiters;
}

// Ends the fetch of `source_id`: keeps a listing (never a failure, so the next search fetches
// again) and answers everyone who waited.
void fetch_ended(ScanlatorSites& c, const std::string& source_id, std::exception_ptr e,
                 Result<Listing> result) {
  std::vector<std::shared_ptr<ListingWaiter>> waiters;
  {
    const std::scoped_lock lock(c.mutex);
    // `e` is tested first: after an exception `result` is default-constructed and holds a null
    // listing, which would pass for a success. Keeping the listing and ending the fetch under one
    // lock leaves no gap in which a search would see neither and fetch again.
    if (!e && result) c.listings.insert_or_assign(source_id, std::pair{c.config.now(), *result});
    waiters = take_waiters(c, source_id);
  }
  for (const auto& waiter : waiters) complete(waiter, e, result);
}

// A fetch that the stopping I/O runtime drops unfinished lets go of its waiters, which would
// otherwise keep the client alive.
struct FetchEnd {
  // Holds the client for as long as the fetch's completion handler exists. The client's queue owns
  // waiters whose handlers may own the client; emptying the queue in the destructor breaks that
  // ring.
  std::shared_ptr<ScanlatorSites> c;
  std::string source_id;
  bool ended = false;
  FetchEnd(std::shared_ptr<ScanlatorSites> c, std::string source_id)
      : c(std::move(c)), source_id(std::move(source_id)) {}
  FetchEnd(const FetchEnd&) = delete;
  FetchEnd& operator=(const FetchEnd&) = delete;
  ~FetchEnd() {
    if (ended) return;
    // Declared before the lock and so destroyed after it: the handlers are released, uncalled,
    // once the mutex is free.
    std::vector<std::shared_ptr<ListingWaiter>> waiters;
    const std::scoped_lock lock(c->mutex);
    waiters = take_waiters(*c, source_id);
  }
};

// A dropped search leaves the queue; the fetch goes on for the others.
void drop_waiter(ScanlatorSites& c, const std::string& source_id,
                 const std::shared_ptr<ListingWaiter>& waiter) {
  {
    const std::scoped_lock lock(c.mutex);
    auto fetch = c.fetching.find(source_id);
    // Whoever removes the waiter answers it. A count of 0 means it was already taken, so no
    // `Cancelled` is sent on top of the fetch's own result.
    if (fetch == c.fetching.end() || std::erase(fetch->second->waiters, waiter) == 0) return;
  }
  complete(waiter, nullptr,
           std::unexpected(sources::NetworkFailure{
               net::NetworkError{.kind = net::NetworkErrorKind::Cancelled}}));
}

// The kept listing, or a turn in the queue of the fetch in flight, starting that fetch when
// there is none.
template <class Token>
auto wait_for_listing(std::shared_ptr<ScanlatorSites> c, ScanlatorSite site, Token&& token) {
  auto initiate = [](auto handler, std::shared_ptr<ScanlatorSites> c, ScanlatorSite site) {
    // The caller's executor stays busy while its search waits.
    auto work = asio::make_work_guard(asio::get_associated_executor(handler, c->io.get_executor()));
    // Read here because the handler is moved into `done` below.
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto waiter = std::make_shared<ListingWaiter>();
    waiter->done = [work = std::move(work), handler = std::move(handler)](
                       std::exception_ptr e, Result<Listing> result) mutable {
      // `post` never runs the handler inside this call, which the kept-listing path relies on, as
      // it completes with the mutex held. The handler runs on the caller's executor, not the
      // fetch's.
      asio::post(work.get_executor(),
                 [handler = std::move(handler), e, result = std::move(result)]() mutable {
                   handler(e, std::move(result));
                 });
      work.reset();
    };
    if (slot.is_connected()) {
      // Weak pointers keep the slot from prolonging the life of the client or the waiter. A cancel
      // that comes after the answer finds the waiter gone or out of the queue and does nothing.
      slot.assign([weak_client = std::weak_ptr<ScanlatorSites>(c), source_id = site.source_id,
                   weak = std::weak_ptr<ListingWaiter>(waiter)](asio::cancellation_type) {
        auto client = weak_client.lock();
        auto w = weak.lock();
        if (client && w) drop_waiter(*client, source_id, w);
      });
    }
    bool start = false;
    {
      const std::scoped_lock lock(c->mutex);
      if (auto kept = kept_listing(*c, site.source_id)) {
        complete(waiter, nullptr, *kept);
        return;
      }
      // The check for a kept listing and the joining of the queue share one lock, so of two
      // searches arriving together one gets `first` and starts the fetch while the other only
      // waits. `try_emplace` inserts a null pointer, filled in before the lock is released.
      auto [fetch, first] = c->fetching.try_emplace(site.source_id);
      if (first) fetch->second = std::make_shared<ListingFetch>();
      fetch->second->waiters.push_back(waiter);
      start = first;
    }
    if (!start) return;
    // Takes the source id before `site` is moved into the fetch. Only the completion handler keeps
    // `end` afterwards, so a fetch dropped unfinished destroys it with `ended` still false.
    auto end = std::make_shared<FetchEnd>(c, site.source_id);
    asio::co_spawn(c->io, fetch_listing(c, std::move(site)),
                   [end](std::exception_ptr e, Result<Listing> result) {
                     end->ended = true;
                     fetch_ended(*end->c, end->source_id, e, std::move(result));
                   });
  };
  return asio::async_initiate<Token, void(std::exception_ptr, Result<Listing>)>(
      initiate, token, std::move(c), std::move(site));
}

}  // namespace

asio::io_context& client_io(const ScanlatorSites& client) { return client.io; }

asio::awaitable<Result<records::ParsedManifest>> series(std::shared_ptr<ScanlatorSites> c,
                                                        std::string source_id, std::string slug) {
  auto site = site_of(*c, source_id);
  if (!site) co_return std::unexpected(site.error());
  // Checked before the slug becomes part of an address; a refused one reads as not found and no
  // request is sent.
  if (!is_safe_slug(slug)) co_return std::unexpected(sources::NotFound{});
  if (site->api == SiteApi::Guya) co_return co_await guya_series(c, std::move(*site), slug);
  co_return co_await ma_series(c, std::move(*site), slug);
}

asio::awaitable<Result<Listing>> listing(std::shared_ptr<ScanlatorSites> c, std::string source_id) {
  auto site = site_of(*c, source_id);
  if (!site) co_return std::unexpected(site.error());
  auto waiting = wait_for_listing(std::move(c), std::move(*site), asio::use_awaitable);
  co_return co_await std::move(waiting);
}

asio::awaitable<Result<records::SearchPage>> search(std::shared_ptr<ScanlatorSites> c,
                                                    std::string source_id, std::string query,
                                                    std::optional<std::string> cursor) {
  // `records` holds its own reference to the listing, so the search isn't disturbed when a newer
  // one replaces the kept entry.
  auto records = co_await listing(std::move(c), std::move(source_id));
  if (!records) co_return std::unexpected(records.error());
  co_return search_scanlator_listing(**records, query, listing_offset(cursor));
}

asio::awaitable<Result<std::vector<records::Page>>> pages(std::shared_ptr<ScanlatorSites> c,
                                                          std::string source_id,
                                                          std::string chapter_id) {
  auto site = site_of(*c, source_id);
  if (!site) co_return std::unexpected(site.error());
  if (site->api == SiteApi::Guya) {
    co_return std::unexpected(sources::Unsupported{"chapter page lists"});
  }
  auto id = text::parse_decimal_id(chapter_id);
  // A leading plus is refused whatever the parser makes of it: "+12" gives `NotFound`, while "12"
  // asks for `chapter=12`.
  if (!id || chapter_id.starts_with('+')) co_return std::unexpected(sources::NotFound{});
  auto address = api_url(*site, {"api", "v2", "pages"}, "chapter=" + std::to_string(*id));
  if (!address) co_return std::unexpected(address.error());
  auto body = co_await sources::fetch_source_body(c->http, std::move(*address));
  if (!body) co_return std::unexpected(body.error());
  auto list = payloads::parse_ma_pages(*body);
  if (!list) co_return std::unexpected(invalid(list.error()));
  co_return pages_from_ma(*site, std::move(list->results));
}

}  // namespace detail
}  // namespace velpra::scanlators
