/*
 * Talks to MangaDex over HTTP and hands the parsed answers to the converters. API calls go through
 * api_get to api_request, which reserves a start time, waits for it, sends, and turns the status
 * into a health record and an error; sign-in posts to the other host by itself and touches
 * neither. Lists are gathered page by page on top of that. The client object holds the shared
 * state, namely the two request limits and the health, each behind a mutex, and the coroutines in
 * `detail` hold it by shared pointer while they are suspended.
 */
#include "src/mangadex/client.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <fmt/format.h>

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <charconv>

#include "base/text/white_space.h"
#include "base/url/form_urlencoded.h"
#include "src/mangadex/client_async.h"
#include "src/net/http_async.h"
#include "src/records/time.h"

// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace velpra::mangadex {

using namespace std::chrono_literals;
using sources::SourceError;

// Hands out a start time and returns at once; the caller does the waiting. With a gap of 200 ms,
// three calls at time 0 get 0, 200 and 400 ms. After an idle spell the start is `now`, so unused
// slots do not add up to a burst.
std::chrono::steady_clock::time_point RequestSpacing::reserve(
    std::chrono::steady_clock::time_point now) {
  // Reading and advancing `next_` must be one step, or two callers could be given the same start.
  std::lock_guard lock(mutex_);
  auto start = next_ && *next_ > now ? *next_ : now;
  next_ = start + gap_;
  return start;
}

// Allows at most `limit_` starts within one period, using the latest start times it has given out.
// With a limit of 2 per 60 s, calls at 0, 1, 2 and 3 s get 0, 1, 60 and 61 s.
std::chrono::steady_clock::time_point RequestWindow::reserve(
    std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto start = now;
  // No start comes before the one given out last, which keeps the queue in ascending order and its
  // front the oldest.
  if (!starts_.empty() && starts_.back() > start) start = starts_.back();
  // With the queue full, the front is the start made `limit_` requests ago, and the new one has to
  // lie a whole period after it. A limit of 0 means no limit.
  if (limit_ > 0 && starts_.size() >= limit_ && starts_.front() + period_ > start) {
    start = starts_.front() + period_;
  }
  starts_.push_back(start);
  while (starts_.size() > limit_) starts_.pop_front();
  return start;
}

// Moves the next free slot later, never earlier, so a short hold cannot cut a longer one. Start
// times already given out are not changed.
void RequestSpacing::hold_until(std::chrono::steady_clock::time_point until) {
  std::lock_guard lock(mutex_);
  if (!next_ || *next_ < until) next_ = until;
}

// Shared by the coroutines below, which use its members directly. `health` may be touched only
// with `health_mutex` held; the two limiters lock for themselves.
class MangaDexClient {
 public:
  // `this->config` is needed for the limiters: the parameter of the same name has been moved from
  // by then. It also relies on `config` being declared before `spacing` and `at_home`, as members
  // are initialised in order of declaration.
  MangaDexClient(asio::io_context& io, ClientConfig config, std::shared_ptr<net::HttpClient> http)
      : io(io),
        config(std::move(config)),
        http(std::move(http)),
        spacing(this->config.spacing),
        at_home(this->config.at_home_per_minute, std::chrono::minutes(1)) {}

  // A reference, so the io_context has to outlive the client.
  asio::io_context& io;
  ClientConfig config;
  std::shared_ptr<net::HttpClient> http;
  RequestSpacing spacing;
  RequestWindow at_home;
  // Mutable so that the health can be read through a const client.
  mutable std::mutex health_mutex;
  MangaDexHealth health;

  // Kind 0 replaces the whole record, so the count covers the failures since the last success. The
  // code below uses 2 for a rate limit and 3 for a service that does not respond.
  void set_health(std::uint8_t kind, std::optional<std::string> message) {
    std::lock_guard lock(health_mutex);
    if (kind == 0) {
      health = MangaDexHealth{};
    } else {
      health.kind = kind;
      health.message = std::move(message);
      ++health.count;
    }
  }
};

std::expected<std::shared_ptr<MangaDexClient>, std::string> build_mangadex_client(
    asio::io_context& io, ClientConfig config) {
  // Built before the config is moved into the client, since it reads `config.http`.
  auto http = net::build_http_client(io, config.http);
  if (!http) return std::unexpected(net::display(http.error()));
  return std::make_shared<MangaDexClient>(io, std::move(config), std::move(*http));
}

// Returns a copy made under the lock, so the caller sees a kind, message and count that belong
// together.
MangaDexHealth read_mangadex_health(const MangaDexClient& client) {
  std::lock_guard lock(client.health_mutex);
  return client.health;
}

namespace {

SourceError invalid(std::string message) { return sources::InvalidResponse{std::move(message)}; }

// The whole text has to be a number: "12a" stops early and is refused, as are an empty text, a
// leading "+" or space, and a value that does not fit.
std::optional<std::int64_t> parse_int(std::string_view text) {
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// Waits until `start` by the client's clock.
asio::awaitable<void> wait_until(MangaDexClient& c, std::chrono::steady_clock::time_point start) {
  auto now = c.config.clock.now();
  // A start that has come already returns without suspending.
  if (start <= now) co_return;
  auto executor = co_await asio::this_coro::executor;
  // Without a configured sleep function a real timer does the waiting; with one, the delay is
  // passed to it, so waiting can be controlled together with the clock.
  if (!c.config.sleep) {
    asio::steady_timer timer(executor, start - now);
    co_await timer.async_wait(asio::use_awaitable);
    co_return;
  }
  const auto& sleep = c.config.sleep;
  // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice, and this
  // one holds the coroutine's executor, whose strand then went while still in use.
  auto slept = asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&sleep, delay = start - now, executor](auto handler) {
        // Asio's completion handler can be moved but not copied; behind a shared pointer, the
        // callback that holds it can be copied.
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        // The callback may come from whatever thread the sleep function uses. Posting takes the
        // coroutine back to its own executor before it goes on.
        sleep(delay, [shared, executor] { asio::post(executor, [shared] { (*shared)(); }); });
      },
      asio::use_awaitable);
  co_await std::move(slept);
}

// One API request through the spacing gate; the status decides the health and the error.
asio::awaitable<Result<std::string>> api_request(MangaDexClient& c, net::HttpRequest request) {
  // The slot is reserved before the first suspension, so requests that arrive together line up
  // behind one another instead of all waiting for the same moment.
  co_await wait_until(c, c.spacing.reserve(c.config.clock.now()));
  auto sent = co_await net::async_send(c.http, std::move(request), asio::use_awaitable);
  if (!sent) {
    // Other kinds of failure say nothing about whether the service is up, so they leave the health
    // as it was.
    if (net::is_connection_level(sent.error())) {
      c.set_health(3, "MangaDex is not responding");
    }
    co_return std::unexpected(sources::NetworkFailure{sent.error()});
  }
  std::uint16_t status = sent->status;
  if (status == 429) {
    // The service names the Unix time at which it takes requests again.
    auto wait = 1s;
    // One second is the fallback for a header that is missing or is not a whole number.
    if (auto retry = net::header_value(*sent, "x-ratelimit-retry-after")) {
      if (auto at = parse_int(text::trim_white_space(*retry))) {
        const auto now_unix = records::unix_seconds(c.config.clock.wall_now());
        // The header is a point in Unix time, so the wait is measured on the wall clock and then
        // applied to the steady one. At 1000, a value of 1030 waits 30 s, one of 900 waits 0 s,
        // and one of 9000 is cut to 3600 s.
        wait = std::chrono::seconds(std::clamp<std::int64_t>(*at - now_unix, 0, 3600));
      }
    }
    // Holds back the requests that reserve after this one, whichever call they belong to. This
    // request is not repeated: the caller gets the error.
    c.spacing.hold_until(c.config.clock.now() + wait);
    c.set_health(2, std::string(sources::kRateLimitedText));
    co_return std::unexpected(sources::RateLimited{});
  }
  // Marks the health alone; the error for these statuses is made by the range check further down.
  if (status >= 500) c.set_health(3, "MangaDex is not responding");
  if (status == 404) co_return std::unexpected(sources::NotFound{});
  if (status < 200 || status > 299) {
    co_return std::unexpected(sources::NetworkFailure{
        net::NetworkError{.kind = net::NetworkErrorKind::HttpStatus, .status = status}});
  }
  // Reached with a 2xx status alone. A 404 or another 4xx neither clears nor sets the health.
  c.set_health(0, std::nullopt);
  co_return std::move(sent->body);
}

Result<url::Url> api_url(const MangaDexClient& c, std::string_view path_and_query) {
  auto u = url::parse(c.config.hosts.api + std::string(path_and_query));
  if (!u) return std::unexpected(invalid("the request address is not valid"));
  return *u;
}

// Encodes "/" as "%2F" and "?" as "%3F", so that neither can end the path segment the id stands
// in.
std::string encode_segment(std::string_view id) { return url::form_urlencoded::encode(id); }

// An awaitable starts running when it is awaited, so the viewed text must live until then. It is
// not used again once the address is built, before the first suspension; callers await the call in
// the same expression that makes the text.
asio::awaitable<Result<std::string>> api_get(MangaDexClient& c, std::string_view path_and_query,
                                             std::optional<std::string> token = std::nullopt) {
  auto u = api_url(c, path_and_query);
  if (!u) co_return std::unexpected(u.error());
  net::HttpRequest request{.url = *u, .bearer_token = std::move(token)};
  request.headers.push_back({"Accept", "application/json"});
  co_return co_await api_request(c, std::move(request));
}

// A body that does not parse becomes an invalid response carrying the parser's own message.
template <class E>
asio::awaitable<Result<payloads::ApiCollection<E>>> get_collection(
    MangaDexClient& c, std::string path, std::optional<std::string> token = std::nullopt) {
  auto body = co_await api_get(c, path, std::move(token));
  if (!body) co_return std::unexpected(body.error());
  auto page = payloads::parse_api_collection<E>(*body);
  if (!page) co_return std::unexpected(invalid(payloads::display(page.error())));
  co_return std::move(*page);
}

// How the next page's offset is found: a page's size (100), or the number of entries the page
// held, so that a short page before the end skips none of the entries after it.
enum class NextOffset { ByPageSize, ByEntriesHeld };

// Pages of 100 until a page is empty, the offset reaches the total, or it passes 9,900 (the API
// serves no further).
template <class E>
asio::awaitable<Result<std::vector<E>>> get_all(MangaDexClient& c, std::string path,
                                                std::optional<std::string> token,
                                                NextOffset next = NextOffset::ByPageSize) {
  std::vector<E> all;
  std::uint64_t offset = 0;
  while (true) {
    std::string sep = path.find('?') == std::string::npos ? "?" : "&";
    auto page = co_await get_collection<E>(c, fmt::format("{}{}limit=100&offset={}", path, sep, offset),
                                           token);
    // One failed page fails the whole list; the entries gathered so far are dropped.
    if (!page) co_return std::unexpected(page.error());
    std::size_t got = page->data.size();
    for (auto& e : page->data) all.push_back(std::move(e));
    // By page size, a total of 250 is read at offsets 0, 100 and 200. By entries held, a first
    // page of 98 makes the next offset 98, where a step of 100 would pass over two entries.
    offset += next == NextOffset::ByEntriesHeld ? got : 100;
    // The test for an empty page also ends the loop when counting by entries held, where the
    // offset would otherwise stand still. Offset 9,900 itself is still requested.
    if (got == 0 || offset >= page->total || offset > 9900) break;
  }
  co_return all;
}

}  // namespace

namespace detail {

asio::io_context& client_io(const MangaDexClient& client) { return client.io; }

// The client and the id are taken by value: the coroutine's frame keeps both while it is
// suspended, whatever the caller does with its own.
asio::awaitable<Result<std::vector<records::Chapter>>> feed(std::shared_ptr<MangaDexClient> c,
                                                            std::string id) {
  // The group names have to be included, as chapters_from_feed reads them from the relationships.
  // The requested order does not decide the final one, since the chapters are sorted again, but it
  // does decide which upload of a number comes first and gives the chapter its title and date.
  auto entries = co_await get_all<payloads::ChapterEntity>(
      *c,
      "/manga/" + encode_segment(id) +
          "/feed?translatedLanguage[]=en&includeExternalUrl=0&includeEmptyPages=0"
          "&includes[]=scanlation_group&order[volume]=desc&order[chapter]=desc",
      std::nullopt);
  if (!entries) co_return std::unexpected(entries.error());
  co_return chapters_from_feed(*entries);
}

asio::awaitable<Result<payloads::MangaEntity>> entity(std::shared_ptr<MangaDexClient> c,
                                                      std::string id) {
  // The included relationships carry the author and artist names and the cover's file name that
  // manga_from_entity looks for.
  auto body = co_await api_get(*c, "/manga/" + encode_segment(id) +
                                       "?includes[]=cover_art&includes[]=author&includes[]=artist");
  if (!body) co_return std::unexpected(body.error());
  auto single = payloads::parse_api_single<payloads::MangaEntity>(*body);
  if (!single) co_return std::unexpected(invalid(payloads::display(single.error())));
  co_return std::move(single->data);
}

asio::awaitable<Result<records::ParsedManifest>> details(std::shared_ptr<MangaDexClient> c,
                                                         std::string id) {
  // The requests run one after the other, so a series that cannot be loaded costs no feed
  // requests.
  auto series = co_await entity(c, id);
  if (!series) co_return std::unexpected(series.error());
  auto chapters = co_await feed(c, id);
  if (!chapters) co_return std::unexpected(chapters.error());
  co_return records::ParsedManifest{manga_from_entity(*series, c->config.hosts),
                                    std::move(*chapters)};
}

asio::awaitable<Result<SearchPage>> search(std::shared_ptr<MangaDexClient> c, std::string query,
                                           std::optional<std::string> cursor, bool adult) {
  std::uint64_t offset = 0;
  // The cursor is the offset as decimal text. One that is unreadable or negative starts again from
  // the first page instead of failing.
  if (cursor) {
    auto n = parse_int(*cursor);
    offset = n && *n > 0 ? static_cast<std::uint64_t>(*n) : 0;
  }
  // Without a title the list is the latest updates: series by their newest chapter.
  const std::string filter = query.empty()
                                 ? std::string("order[latestUploadedChapter]=desc")
                                 : "title=" + url::form_urlencoded::encode(query);
  std::string path = fmt::format(
      "/manga?{}&limit=20&offset={}&contentRating[]=safe&contentRating[]=suggestive{}"
      "&includes[]=cover_art",
      filter, offset, adult ? "&contentRating[]=erotica&contentRating[]=pornographic" : "");
  auto page = co_await get_collection<payloads::MangaEntity>(*c, path);
  if (!page) co_return std::unexpected(page.error());
  SearchPage out;
  for (const auto& e : page->data) out.items.push_back(manga_from_entity(e, c->config.hosts));
  std::uint64_t next = offset + 20;
  // With a total of 45 the cursors are "20" and "40", then none, as 60 is past the end. An empty
  // page also ends the list, even if the total claims more.
  if (!page->data.empty() && next < page->total) out.next_cursor = std::to_string(next);
  co_return out;
}

asio::awaitable<Result<std::vector<records::Page>>> pages(std::shared_ptr<MangaDexClient> c,
                                                          std::string chapter_id) {
  // The lookup's own limit first, so a lookup waiting for it holds no place in the spacing.
  co_await wait_until(*c, c->at_home.reserve(c->config.clock.now()));
  // Passes the general spacing as well, so a lookup is held to both limits.
  auto body = co_await api_get(*c, "/at-home/server/" + encode_segment(chapter_id));
  if (!body) co_return std::unexpected(body.error());
  auto answer = payloads::parse_at_home_response(*body);
  if (!answer) co_return std::unexpected(invalid(payloads::display(answer.error())));
  auto urls = page_urls(*answer);
  // Having no usable files counts as an invalid response, with the text page_urls gives.
  if (!urls) co_return std::unexpected(invalid(urls.error()));
  std::vector<records::Page> out;
  for (auto& u : *urls) out.push_back(records::Page{.url = std::move(u)});
  co_return out;
}

asio::awaitable<Result<ChapterLinkTarget>> link_target(std::shared_ptr<MangaDexClient> c,
                                                       std::string chapter_id) {
  auto body = co_await api_get(*c, "/chapter/" + encode_segment(chapter_id) +
                                       "?includes[]=manga&includes[]=scanlation_group");
  if (!body) co_return std::unexpected(body.error());
  auto single = payloads::parse_api_single<payloads::ChapterEntity>(*body);
  if (!single) co_return std::unexpected(invalid(payloads::display(single.error())));
  const auto& chapter = single->data;
  const auto& a = chapter.attributes;
  // The same test as in chapters_from_feed, so a link cannot open a chapter that the series' list
  // would leave out.
  if (a.external_url || a.is_unavailable || a.pages == 0) {
    co_return std::unexpected(invalid(std::string(kUnreadableChapterText)));
  }
  for (const auto& r : chapter.relationships) {
    if (r.type != "manga") continue;
    // The first series relationship decides. The chapter id here is MangaDex's own, the one
    // chapters_from_feed stores as a group's page path, and not the "ch-" id it gives to numbered
    // chapters.
    co_return ChapterLinkTarget{records::MangaId{r.id}, records::ChapterId{chapter.id},
                                a.chapter.value_or("Oneshot")};
  }
  co_return std::unexpected(invalid(std::string(kNoMangaRelationText)));
}

// Sends directly and not through api_request, because the address is on the sign-in host: the
// request takes no slot in the API's spacing, and its outcome leaves the API's health alone.
asio::awaitable<Result<std::string>> sign_in(std::shared_ptr<MangaDexClient> c,
                                             Credentials credentials) {
  auto u = url::parse(c->config.hosts.auth + "/realms/mangadex/protocol/openid-connect/token");
  if (!u) co_return std::unexpected(invalid("the sign-in address is not valid"));
  // Applied to the user name and the client's id and secret, but not to the password, where spaces
  // at the ends may be meant.
  auto trim = [](const std::string& s) { return std::string(text::trim_white_space(s)); };
  net::HttpRequest request{
      .method = net::HttpMethod::Post,
      .url = *u,
      .body = url::form_urlencoded::serialize({{"grant_type", "password"},
                                               {"username", trim(credentials.username)},
                                               {"password", credentials.password},
                                               {"client_id", trim(credentials.client_id)},
                                               {"client_secret", trim(credentials.client_secret)}})};
  request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  auto sent = co_await net::async_send(c->http, std::move(request), asio::use_awaitable);
  if (!sent) co_return std::unexpected(sources::NetworkFailure{sent.error()});
  // Both statuses are reported as refused credentials, apart from the general HTTP failure below,
  // so the caller can tell the two cases apart.
  if (sent->status == 400 || sent->status == 401) {
    co_return std::unexpected(sources::Rejected{std::string(kRejectedSignInText)});
  }
  if (sent->status == 429) co_return std::unexpected(sources::RateLimited{});
  if (sent->status < 200 || sent->status > 299) {
    co_return std::unexpected(sources::NetworkFailure{
        net::NetworkError{.kind = net::NetworkErrorKind::HttpStatus, .status = sent->status}});
  }
  auto token = payloads::parse_token_response(sent->body);
  // An empty token is treated like a missing one, or it would surface later as a failure of some
  // other request.
  if (!token || token->access_token.empty()) {
    co_return std::unexpected(invalid("MangaDex sent no token"));
  }
  co_return std::move(token->access_token);
}

asio::awaitable<Result<std::vector<FollowedSeries>>> follows(std::shared_ptr<MangaDexClient> c,
                                                             std::string token) {
  // Reading statuses and followed series come from two separate answers and are joined by series
  // id below. The token is copied into each call because both need it.
  auto statuses_body = co_await api_get(*c, "/manga/status", token);
  if (!statuses_body) co_return std::unexpected(statuses_body.error());
  auto statuses = payloads::parse_status_response(*statuses_body);
  if (!statuses) co_return std::unexpected(invalid(payloads::display(statuses.error())));
  // Counts by entries held, so a page that comes back short does not make the next request skip
  // followed series.
  auto series = co_await get_all<payloads::MangaEntity>(
      *c, "/user/follows/manga?includes[]=cover_art&includes[]=author&includes[]=artist", token,
      NextOffset::ByEntriesHeld);
  if (!series) co_return std::unexpected(series.error());
  std::vector<FollowedSeries> out;
  for (const auto& e : *series) {
    FollowedSeries f{.manga = manga_from_entity(e, c->config.hosts),
                     .adult = is_adult_rating(e.attributes.content_rating)};
    // A followed series without an entry among the statuses keeps FollowStatus::None and stays in
    // the list.
    if (auto it = statuses->statuses.find(e.id); it != statuses->statuses.end()) {
      f.status = follow_status(it->second);
    }
    out.push_back(std::move(f));
  }
  co_return out;
}

}  // namespace detail

}  // namespace velpra::mangadex

#pragma GCC diagnostic pop
