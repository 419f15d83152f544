/*
 * Turns a site key, search words and a page cursor into a search address, fetches it, and reads
 * the answer into items and the next page's cursor. The coroutine leaves with a source error at
 * the first step that fails. A CatalogSearch supplies the hosts and the HTTP client, and its
 * members are not reassigned once it is built.
 */
#include "src/catalog/client.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <limits>

#include "src/catalog/client_async.h"
#include "src/catalog/search_page.h"
#include "base/text/white_space.h"
#include "src/sources/fetch_body.h"
#include "base/text/decimal_id.h"

namespace velpra::catalog {

// The io_context is held by reference and must outlive this object.
class CatalogSearch {
 public:
  CatalogSearch(asio::io_context& io, ClientConfig config, std::shared_ptr<net::HttpClient> http)
      : io(io), config(std::move(config)), http(std::move(http)) {}
  asio::io_context& io;
  const ClientConfig config;
  const std::shared_ptr<net::HttpClient> http;
};

std::expected<std::shared_ptr<CatalogSearch>, std::string> build_catalog_search(
    asio::io_context& io, ClientConfig config) {
  auto http = net::build_http_client(io, config.http);
  if (!http) return std::unexpected(net::display(http.error()));
  return std::make_shared<CatalogSearch>(io, std::move(config), std::move(*http));
}

std::shared_ptr<CatalogSearch> build_catalog_search(asio::io_context& io,
                                                    std::shared_ptr<net::HttpClient> http,
                                                    ClientConfig config) {
  return std::make_shared<CatalogSearch>(io, std::move(config), std::move(http));
}

namespace detail {
namespace {

// An unusable cursor means page 1: none, "0", text that does not parse, or 4294967295. The largest
// page kept is 4294967294, so that page + 1 still fits in 32 bits.
std::uint32_t page_number(const std::optional<std::string>& cursor) {
  if (!cursor) return 1;
  auto page = text::parse_decimal_id(*cursor);
  if (!page || *page == 0 || *page > std::numeric_limits<std::uint32_t>::max() - 1) return 1;
  return static_cast<std::uint32_t>(*page);
}

}  // namespace

asio::io_context& client_io(const CatalogSearch& client) { return client.io; }

// Arguments are taken by value because the coroutine can outlive its caller's variables; the
// shared pointer keeps the client alive meanwhile.
asio::awaitable<Result<records::SearchPage>> search(std::shared_ptr<CatalogSearch> c,
                                                    std::string site_key, std::string query,
                                                    std::optional<std::string> cursor) {
  auto site = catalog_site_of(site_key);
  // Checked before the words, so an unknown site is an error even for an empty search.
  if (!site) co_return std::unexpected(sources::Unsupported{"searching " + site_key});
  // The sites' pages read here are search results only: with no words there is nothing to ask.
  if (text::trim_white_space(query).empty()) co_return records::SearchPage{};
  const std::uint32_t page = page_number(cursor);
  auto address = search_page_url(*site, query, page, c->config.hosts);
  if (!address) {
    co_return std::unexpected(sources::InvalidResponse{"the search address is not valid"});
  }
  auto body =
      co_await sources::fetch_source_body(c->http, *address, {.forbidden_is_rate_limit = true});
  if (!body) co_return std::unexpected(body.error());
  auto results = read_search_page(*site, *body, *address, c->config.hosts);
  if (!results) co_return std::unexpected(results.error());
  records::SearchPage out{.items = std::move(results->items), .next_cursor = std::nullopt};
  // A page without items gets no cursor even if more is set, so a caller following cursors stops
  // there.
  if (results->more && !out.items.empty()) out.next_cursor = std::to_string(page + 1);
  co_return out;
}

}  // namespace detail
}  // namespace velpra::catalog
