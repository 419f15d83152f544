#include "src/scanlators/client.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <map>
#include <mutex>

#include "src/net/site_url.h"
#include "src/payloads/scanlator.h"
#include "src/scanlators/client_async.h"
#include "src/scanlators/series.h"
#include "src/sources/fetch_body.h"
#include "src/text/decimal_id.h"

namespace velpra::scanlators {

class ScanlatorSites {
 public:
  ScanlatorSites(asio::io_context& io, ClientConfig config, std::shared_ptr<net::HttpClient> http)
      : io(io), config(std::move(config)), http(std::move(http)) {}
  asio::io_context& io;
  const ClientConfig config;
  const std::shared_ptr<net::HttpClient> http;

  // Listings by source id with the time they were fetched.
  std::mutex mutex;
  std::map<std::string, std::pair<std::chrono::steady_clock::time_point, Listing>, std::less<>>
      listings;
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

Result<url::Url> ma_page_url(const ScanlatorSite& site, std::string_view what,
                             std::string_view slug, int page) {
  const auto query = "page=" + std::to_string(page);
  if (what == "series") return api_url(site, {"api", "v2", "series"}, query);
  return api_url(site, {"api", "v2", "series", slug, "chapters"}, query);
}

std::optional<Listing> kept_listing(ScanlatorSites& c, const std::string& source_id) {
  const std::scoped_lock lock(c.mutex);
  auto kept = c.listings.find(source_id);
  if (kept == c.listings.end() ||
      c.config.now() - kept->second.first >= c.config.listing_lifetime) {
    return std::nullopt;
  }
  return kept->second.second;
}

void keep_listing(ScanlatorSites& c, const std::string& source_id, const Listing& listing) {
  const std::scoped_lock lock(c.mutex);
  c.listings.insert_or_assign(source_id, std::pair{c.config.now(), listing});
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

asio::awaitable<Result<records::ParsedManifest>> ma_series(std::shared_ptr<ScanlatorSites> c,
                                                           ScanlatorSite site, std::string slug) {
  auto address = api_url(site, {"api", "v2", "series", slug});
  if (!address) co_return std::unexpected(address.error());
  auto body = co_await sources::fetch_source_body(c->http, std::move(*address));
  if (!body) co_return std::unexpected(body.error());
  auto series = payloads::parse_ma_series(*body);
  if (!series) co_return std::unexpected(invalid(series.error()));

  std::vector<payloads::MaChapter> chapters;
  for (int page = 1; page <= c->config.max_pages; ++page) {
    auto list_address = ma_page_url(site, "chapters", slug, page);
    if (!list_address) co_return std::unexpected(list_address.error());
    auto list_body = co_await sources::fetch_source_body(c->http, std::move(*list_address));
    if (!list_body) co_return std::unexpected(list_body.error());
    auto list = payloads::parse_ma_chapters(*list_body);
    if (!list) co_return std::unexpected(invalid(list.error()));
    if (list->results.empty()) break;
    std::ranges::move(list->results, std::back_inserter(chapters));
    if (list->last.value_or(false)) break;
  }
  co_return series_from_ma(site, *series, chapters);
}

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

}  // namespace

asio::io_context& client_io(const ScanlatorSites& client) { return client.io; }

asio::awaitable<Result<records::ParsedManifest>> series(std::shared_ptr<ScanlatorSites> c,
                                                        std::string source_id, std::string slug) {
  auto site = site_of(*c, source_id);
  if (!site) co_return std::unexpected(site.error());
  if (!is_safe_slug(slug)) co_return std::unexpected(sources::NotFound{});
  if (site->api == SiteApi::Guya) co_return co_await guya_series(c, std::move(*site), slug);
  co_return co_await ma_series(c, std::move(*site), slug);
}

asio::awaitable<Result<Listing>> listing(std::shared_ptr<ScanlatorSites> c, std::string source_id) {
  auto site = site_of(*c, source_id);
  if (!site) co_return std::unexpected(site.error());
  if (auto kept = kept_listing(*c, source_id)) co_return *kept;
  auto fetched = co_await fetch_listing(c, std::move(*site));
  if (fetched) keep_listing(*c, source_id, *fetched);
  co_return fetched;
}

asio::awaitable<Result<records::SearchPage>> search(std::shared_ptr<ScanlatorSites> c,
                                                    std::string source_id, std::string query,
                                                    std::optional<std::string> cursor) {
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
