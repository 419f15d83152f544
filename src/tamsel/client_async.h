#pragma once
// The list server's requests as Asio awaitables, run on the HTTP client's io_context. Each gives
// its result or the TamselError that ended it; none retries or waits by itself.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/payloads/list_server.h"
#include "src/tamsel/client.h"

namespace velpra::tamsel {

template <class T>
using Result = std::expected<T, TamselError>;

// One request with the token, "Accept: application/json" and, with a body (compact JSON),
// "Content-Type: application/json". Gives the answer's body for a payload reader; a failure is
// mapped by from_network_error.
asio::awaitable<Result<std::string>> tamsel_request(TamselClient client, url::Url url,
                                                    net::HttpMethod method,
                                                    std::optional<std::string> body = {});

// Every list of the user, over all pages, in the server's order.
asio::awaitable<Result<std::vector<payloads::TamselList>>> fetch_tamsel_lists(TamselClient client);

// Every MyAnimeList manga item of one list, over all pages, in the server's order.
asio::awaitable<Result<std::vector<payloads::ListItem>>> fetch_tamsel_items(TamselClient client,
                                                                            std::uint64_t list);

// Paging of both: 100 records a page from page 1, one request after the other. The listing ends
// after a page whose "current_page" is not below its "last_page"; a server that says more pages
// follow the page it names as its last (or pages past payloads::kMaxListPages) fails it with
// Unexpected (see payloads::advance_paging). Any error discards what was read.

}  // namespace velpra::tamsel
