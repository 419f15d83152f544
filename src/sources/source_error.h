#pragma once
// Failures of the source clients (MangaDex, Cubari, the scanlator sites, the catalog sites), each
// with the text the user sees.

#include <string>
#include <variant>

#include "src/net/http_client.h"

namespace velpra::sources {

struct Unsupported {
  std::string what;  // "this source does not support " + what
};
struct Rejected {
  std::string message;  // "the source rejected the request: " + message
};
struct RateLimited {};  // "the source asked to slow down. Try again in a moment."
struct NetworkFailure {
  net::NetworkError error;  // "network request failed: " + the network error's text
};
struct InvalidResponse {
  std::string message;  // "source response was invalid: " + message
};
struct NotFound {};  // "source item was not found"

using SourceError =
    std::variant<Unsupported, Rejected, RateLimited, NetworkFailure, InvalidResponse, NotFound>;

std::string display(const SourceError& error);

inline constexpr std::string_view kRateLimitedText =
    "the source asked to slow down. Try again in a moment.";

}  // namespace velpra::sources
