#pragma once
// Browser sign-in by the implicit grant: discovery, a listener on 127.0.0.1, the authorisation
// URL that redirects back to it, and the wait for the landing page to hand over the token that
// the provider put in the redirect's fragment. Keeping the token is the caller's business.

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "src/remote_storage/discovery.h"

namespace velpra::remote_storage {

inline constexpr std::string_view kSignInScope = "cubari:rw velpra:rw";
// How long the caller lets the user take in the browser.
inline constexpr std::chrono::seconds kSignInTimeLimit{300};

// Step one's result, moved into step two; dropping it closes the listener.
struct PendingSignIn {
  std::shared_ptr<asio::ip::tcp::acceptor>
      listener;        // bound to 127.0.0.1, port chosen by the system
  std::string state;   // 32 lowercase hexadecimal digits
  std::string origin;  // "http://127.0.0.1:<port>"
  url::Url authorize_url;
  StorageEndpoints endpoints;
};

// Two random 64-bit values from the system's secure source, as 32 lowercase hex digits.
std::string new_sign_in_state();

// The listener and authorisation URL for endpoints already discovered: the endpoint's query
// followed by redirect_uri, client_id, scope, response_type and state. `WaitFailed` when the
// listener cannot be bound.
Result<PendingSignIn> listen_for_sign_in(asio::any_io_executor executor,
                                         StorageEndpoints endpoints);

// Discovery, then `listen_for_sign_in` on the current executor.
asio::awaitable<Result<PendingSignIn>> begin_browser_sign_in(
    std::shared_ptr<net::HttpClient> client, std::string address, std::uint16_t port = 443);

struct RedirectAnswer {
  enum class Kind { Token, Refused, Foreign };
  Kind kind = Kind::Foreign;
  std::string token;  // with Token
  friend bool operator==(const RedirectAnswer&, const RedirectAnswer&) = default;
};

// What the landing page forwarded: the last "state" decides whether it is this sign-in's; an
// "error" pair or no non-empty "access_token" means refused.
RedirectAnswer read_redirect_answer(std::string_view query, std::string_view expected_state);

// The page served at "/": its script hands the fragment to "/done".
std::string_view landing_page();

// The listener's whole answer: status line, the five headers, the body.
std::string listener_answer(std::string_view status, std::string_view content_type,
                            std::string_view body);

// Limits of the wait; tests shorten the one per connection.
struct SignInLimits {
  std::chrono::steady_clock::duration time_limit = kSignInTimeLimit;
  std::chrono::steady_clock::duration per_connection = std::chrono::seconds(5);
};

// Serves one connection at a time until a redirect with this sign-in's state arrives: the token,
// or `Denied`; `TimedOut` when the time limit passes first; `WaitFailed` when accepting
// fails. Heads that are not a complete GET of at most 8192 bytes within the connection limit are
// dropped unanswered. The listener closes when this ends.
asio::awaitable<Result<std::string>> await_sign_in(PendingSignIn pending, SignInLimits limits = {});

}  // namespace velpra::remote_storage
