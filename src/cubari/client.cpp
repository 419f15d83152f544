/*
 * Fetches series, gist manifests and page lists over HTTP and turns them into the program's
 * records. The three coroutines follow one path: settle the address where it is not given, fetch
 * the body, parse it, convert the payload, and return the error of the first step that fails. They
 * share the client's hosts and HTTP client, and each takes the client as a shared_ptr by value, so
 * both stay alive while a request is suspended.
 */
#include "src/cubari/client.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "src/cubari/client_async.h"
#include "src/cubari/kinds.h"
#include "src/net/site_url.h"
#include "src/sources/fetch_body.h"

namespace velpra::cubari {

class CubariClient {
 public:
  CubariClient(asio::io_context& io, ClientConfig config, std::shared_ptr<net::HttpClient> http)
      : io(io), config(std::move(config)), http(std::move(http)) {}
  // Held by reference, so the io_context must outlive the client.
  asio::io_context& io;
  ClientConfig config;
  std::shared_ptr<net::HttpClient> http;
};

std::expected<std::shared_ptr<CubariClient>, std::string> build_cubari_client(
    asio::io_context& io, ClientConfig config) {
  // Reads config.http while config is still whole; config is moved into the client only after
  // this.
  auto http = net::build_http_client(io, config.http);
  if (!http) return std::unexpected(net::display(http.error()));
  return std::make_shared<CubariClient>(io, std::move(config), std::move(*http));
}

std::shared_ptr<CubariClient> make_cubari_client(asio::io_context& io, ClientConfig config,
                                                 std::shared_ptr<net::HttpClient> http) {
  return std::make_shared<CubariClient>(io, std::move(config), std::move(http));
}

namespace detail {
namespace {

// Wraps a message as the error for an unusable proxy address as well as for a body that does not
// parse.
sources::SourceError invalid(std::string message) {
  return sources::InvalidResponse{std::move(message)};
}

// Kept out of the coroutine: g++ 12 mishandles arrays held across a suspension.
Result<url::Url> series_address(const Hosts& hosts, std::string_view word, std::string_view slug) {
  auto root = url::parse(hosts.proxy_api);
  if (!root) return std::unexpected(invalid("the proxy address is not valid"));
  // The empty last segment produces the closing slash: "mk" and "abc" give <proxy
  // api>/mk/series/abc/.
  const std::string_view segments[] = {word, "series", slug, ""};
  auto address = net::join_site_url(*root, segments);
  if (!address) return std::unexpected(invalid(std::string(net::display(address.error()))));
  return *address;
}

}  // namespace

asio::io_context& client_io(const CubariClient& client) { return client.io; }

asio::awaitable<Result<records::ParsedManifest>> proxy_series(std::shared_ptr<CubariClient> c,
                                                              std::string word, std::string slug) {
  // The word is checked before an address is built, so an unknown kind costs no request. Only the
  // check uses the kind it finds; the address and the records get the word as the caller wrote it.
  if (!proxy_kind_of_source(word)) {
    co_return std::unexpected(sources::Unsupported{"the gallery kind " + word});
  }
  auto address = series_address(c->config.hosts, word, slug);
  if (!address) co_return std::unexpected(address.error());
  auto body = co_await sources::fetch_source_body(c->http, std::move(*address));
  if (!body) co_return std::unexpected(body.error());
  auto series = payloads::parse_proxy_series(*body);
  if (!series) co_return std::unexpected(invalid(payloads::display(series.error())));
  co_return manifest_from_proxy_series(*series, word, slug, c->config.hosts);
}

asio::awaitable<Result<records::ParsedManifest>> gist(std::shared_ptr<CubariClient> c,
                                                      url::Url manifest_url) {
  // The address is copied here and not moved, because the conversion below needs it again.
  auto body = co_await sources::fetch_source_body(c->http, manifest_url);
  if (!body) co_return std::unexpected(body.error());
  auto manifest = payloads::parse_raw_manifest(*body);
  if (!manifest) co_return std::unexpected(invalid(payloads::display(manifest.error())));
  co_return manifest_from_gist(*manifest, manifest_url, c->config.hosts);
}

asio::awaitable<Result<std::vector<records::Page>>> endpoint_pages(std::shared_ptr<CubariClient> c,
                                                                   std::string endpoint) {
  // An endpoint may be a path on the Cubari site, such as /read/api/imgur/chapter/x/. One that
  // does not resolve against the hosts ends as Rejected before anything is fetched.
  auto address = resolve_chapter_endpoint(endpoint, c->config.hosts);
  if (!address) co_return std::unexpected(sources::Rejected{address.error()});
  auto body = co_await sources::fetch_source_body(c->http, std::move(*address));
  if (!body) co_return std::unexpected(body.error());
  auto pages = payloads::parse_proxy_page_list(*body);
  if (!pages) co_return std::unexpected(invalid(payloads::display(pages.error())));
  co_return page_records(*pages);
}

}  // namespace detail
}  // namespace velpra::cubari
