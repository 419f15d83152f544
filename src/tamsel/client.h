#pragma once
// The client of a self-hosted Tamsel server: the user's address made into a base address, the
// request addresses below it, and what every request carries. The requests themselves are Asio
// awaitables in "src/tamsel/client_async.h".

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "src/net/http_client.h"
#include "src/tamsel/error.h"
#include "base/url/form_urlencoded.h"
#include "base/url/url.h"

namespace velpra::tamsel {

// What every request carries. The token is sent as a bearer token, which the HTTP client never
// logs; keep it out of anything else that is written down.
struct TamselClient {
  std::shared_ptr<net::HttpClient> http;
  url::Url base;  // from parse_tamsel_address: https, and its path ends in "/"
  std::string token;
};

// Query pairs, in the order they are sent.
using QueryPairs = url::form_urlencoded::Pairs;

// The base address for what the user typed: trimmed, "https://" put in front when it holds no
// "://", a "/" appended to its path when missing. Fails with Address before any request when the
// text is blank or not a URL, or when the URL is not https, has no host, or carries a user name,
// a password, a query or a fragment.
std::expected<url::Url, TamselError> parse_tamsel_address(std::string_view address);

// "api/v1/" + path resolved against the base address, then the pairs as a form-encoded query
// ("+" for a space, "[" and "]" percent-encoded). Address when the result is not a URL.
std::expected<url::Url, TamselError> tamsel_url(const TamselClient& client, std::string_view path,
                                                const QueryPairs& query = {});

}  // namespace velpra::tamsel
