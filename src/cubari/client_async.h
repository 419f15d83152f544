#pragma once
// The Cubari client's requests as Asio operations. Each completes with
// (std::exception_ptr, result): an exception is a fault of the client; every expected failure is
// a `SourceError` in the result (HTTP 429 the rate-limit error, 404 not found).
// Each runs on a strand of its own: a cancel through the handler's slot may come from any thread.

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include "src/cubari/client.h"
#include "src/net/spawn_on_strand.h"

namespace velpra::cubari {

template <class T>
using Result = std::expected<T, sources::SourceError>;

namespace detail {
asio::io_context& client_io(const CubariClient& client);
asio::awaitable<Result<records::ParsedManifest>> proxy_series(std::shared_ptr<CubariClient> c,
                                                              std::string word, std::string slug);
asio::awaitable<Result<records::ParsedManifest>> gist(std::shared_ptr<CubariClient> c,
                                                      url::Url manifest_url);
asio::awaitable<Result<std::vector<records::Page>>> endpoint_pages(std::shared_ptr<CubariClient> c,
                                                                   std::string endpoint);
}  // namespace detail

// The series `slug` of proxy kind `word` (sent as written, an alias included), read from the
// proxy API at <proxy api>/<word>/series/<slug>/. The word must name a kind.
template <class Token>
auto resolve_cubari_proxy(std::shared_ptr<CubariClient> c, std::string word, std::string slug,
                          Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io,
                              detail::proxy_series(std::move(c), std::move(word), std::move(slug)),
                              std::forward<Token>(token));
}

// The series a gist manifest describes.
template <class Token>
auto fetch_gist_manifest(std::shared_ptr<CubariClient> c, url::Url manifest_url, Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io, detail::gist(std::move(c), std::move(manifest_url)),
                              std::forward<Token>(token));
}

// The pages behind a chapter endpoint on the Cubari site; an endpoint elsewhere fails with
// "chapter endpoint is not hosted by Cubari" (as `Rejected`) before any request.
template <class Token>
auto fetch_cubari_endpoint_pages(std::shared_ptr<CubariClient> c, std::string endpoint,
                                 Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(io, detail::endpoint_pages(std::move(c), std::move(endpoint)),
                              std::forward<Token>(token));
}

}  // namespace velpra::cubari
