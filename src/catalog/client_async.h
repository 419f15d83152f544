#pragma once
// The catalog search's requests as Asio operations. Each completes with
// (std::exception_ptr, result): an exception is a fault of the client; every expected failure is
// a `SourceError` in the result. A site that answers 429, or blocks the client with 403, gives
// the rate-limit error; nothing retries it.
// Each runs on a strand of its own: a cancel through the handler's slot may come from any thread.

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <optional>

#include "src/catalog/client.h"
#include "src/net/spawn_on_strand.h"
#include "src/records/payloads.h"
#include "src/sources/source_error.h"

namespace velpra::catalog {

template <class T>
using Result = std::expected<T, sources::SourceError>;

namespace detail {
asio::io_context& client_io(const CatalogSearch& client);
asio::awaitable<Result<records::SearchPage>> search(std::shared_ptr<CatalogSearch> c,
                                                    std::string site_key, std::string query,
                                                    std::optional<std::string> cursor);
}  // namespace detail

// One page of a catalog site's results for `query`. `site_key` is "weebcentral" or
// "mangakatana" (any other key: "this source does not support searching …"); `cursor` is a
// previous page's `next_cursor`, the number of the page to read (absent or unreadable: the
// first). A page with no further page has no cursor.
template <class Token>
auto search_catalog(std::shared_ptr<CatalogSearch> c, std::string site_key, std::string query,
                    std::optional<std::string> cursor, Token&& token) {
  auto& io = detail::client_io(*c);
  return net::spawn_on_strand(
      io, detail::search(std::move(c), std::move(site_key), std::move(query), std::move(cursor)),
      std::forward<Token>(token));
}

}  // namespace velpra::catalog
