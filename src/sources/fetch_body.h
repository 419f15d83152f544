#pragma once
// One GET of a source's answer, with the statuses every source client reads the same way.

#include <asio/awaitable.hpp>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "src/net/http_client.h"
#include "src/sources/source_error.h"

namespace velpra::sources {

struct FetchRules {
  // Sites behind an anti-bot wall answer 403 when they block the client; that is the same
  // message as a 429 for the user: wait and try again.
  bool forbidden_is_rate_limit = false;
};

// The error an answer's status gives: 429 (and 403 under the rule) the rate-limit error, 404 not
// found, any other status outside 200–299 the network error with the status; none for success.
std::optional<SourceError> status_error(std::uint16_t status, FetchRules rules = {});

// The body of a GET under the client's policy, or its `SourceError`. Notes the outcome for the
// failed-host record.
asio::awaitable<std::expected<std::string, SourceError>> fetch_source_body(
    std::shared_ptr<net::HttpClient> http, url::Url address, FetchRules rules = {});

}  // namespace velpra::sources
