#include "src/sources/fetch_body.h"

// g++ 12 pairs Asio's coroutine-frame allocator with the wrong delete when it inlines; the frames
// are allocated and freed by Asio's own operators.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <asio/use_awaitable.hpp>

#include "src/net/http_async.h"

namespace velpra::sources {

std::optional<SourceError> status_error(std::uint16_t status, FetchRules rules) {
  if (status >= 200 && status <= 299) return std::nullopt;
  if (status == 429 || (status == 403 && rules.forbidden_is_rate_limit)) return RateLimited{};
  if (status == 404) return NotFound{};
  return NetworkFailure{
      net::NetworkError{.kind = net::NetworkErrorKind::HttpStatus, .status = status}};
}

asio::awaitable<std::expected<std::string, SourceError>> fetch_source_body(
    std::shared_ptr<net::HttpClient> http, url::Url address, FetchRules rules) {
  // Named, not a temporary: g++ 12 destroys temporaries of a co_await expression twice.
  net::HttpRequest request{.url = address};
  auto sent = co_await net::async_send(std::move(http), std::move(request), asio::use_awaitable);
  net::detail::note_outcome(address, sent);
  if (!sent) co_return std::unexpected(NetworkFailure{sent.error()});
  if (auto error = status_error(sent->status, rules)) co_return std::unexpected(std::move(*error));
  co_return std::move(sent->body);
}

}  // namespace velpra::sources
