#pragma once
// The program's HTTP client: HTTPS requests to public hosts only, with time-outs, a cap on every
// answer's body, redirects followed under the same rules, and failures as values. The requests
// themselves are Asio operations declared in "src/net/http_async.h"; this header holds what
// callers need without Asio or libcurl.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/url/url.h"

namespace asio {
class io_context;
}

namespace velpra::net {

// "Velpra/<program version>": sent on every request.
std::string user_agent();

inline constexpr std::uint64_t kDefaultBodyCap = 8 * 1024 * 1024;
// Redirects followed before a request fails with `TooManyRedirects`.
inline constexpr int kMaxRedirects = 10;

// Why a request failed.
enum class NetworkErrorKind {
  HttpStatus,        // "server returned HTTP " + status
  Policy,            // the network policy refused the address (text in `detail`)
  NameResolution,    // "the host returned no addresses"
  Connection,        // "could not connect to the server: " + detail
  Timeout,           // "the request timed out"
  TooManyRedirects,  // "too many redirects"
  TooLarge,          // "response exceeds the " + limit + " byte limit"
  Cancelled,         // "the request was cancelled"
  Transfer,          // "the transfer failed: " + detail
  Setup,             // "could not set up the HTTP client: " + detail
};

struct NetworkError {
  NetworkErrorKind kind = NetworkErrorKind::Transfer;
  std::uint16_t status = 0;  // HttpStatus
  std::uint64_t limit = 0;   // TooLarge
  std::string detail;        // Policy, Connection, Transfer, Setup

  friend bool operator==(const NetworkError&, const NetworkError&) = default;
};

std::string display(const NetworkError& error);
inline std::string fmt_network_error(const NetworkError& error) { return display(error); }

// Whether the failure says the host could not be reached at all (name resolution, connection,
// time-out): only those mark the host as failed.
bool is_connection_level(const NetworkError& error);

// Configuration of one client.
struct HttpClientConfig {
  std::chrono::milliseconds timeout{std::chrono::seconds(20)};  // whole request, per hop
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(8)};
  std::uint64_t default_body_cap = kDefaultBodyCap;
  // Test seam, never set by the program: loopback addresses are allowed and `extra_ca_pem` is
  // trusted in place of the system store.
  bool allow_loopback = false;
  std::string extra_ca_pem;
  // Fixed answers for name resolution, "host:port:address" each (the addresses still go through
  // the policy).
  std::vector<std::string> resolve_overrides;
  // The Referer sent to each image host that needs one (host name, Referer).
  std::vector<std::pair<std::string, std::string>> referer_hosts;
  // Receives a transcript of each transfer (connection notes and headers, never bodies);
  // sensitive header values are replaced by "[redacted]".
  std::function<void(std::string_view)> debug_log;
};

enum class HttpMethod { Get, Post, Patch, Put, Delete };
std::string_view method_name(HttpMethod method);

struct HttpHeader {
  std::string name;
  std::string value;
  bool sensitive = false;  // never logged, never sent across origins
};

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  url::Url url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  // Sent as "Authorization: Bearer …"; a request that carries one follows no redirect.
  std::optional<std::string> bearer_token;
  std::optional<std::uint64_t> body_cap;  // the client's default when absent
  bool image_referer = false;             // add the Referer the host table gives
  // Called after each received chunk with the body bytes received so far.
  std::function<void(std::uint64_t)> on_progress;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in order
  std::string body;
  url::Url final_url;
};

// The value of the first header of that name (ASCII case ignored).
std::optional<std::string_view> header_value(const HttpResponse& response, std::string_view name);

// The ETag as given, or none when it holds a byte other than visible ASCII (32–126) or tab.
std::optional<std::string> visible_etag(std::string_view value);

// The standard reason phrase of an HTTP status code, or none when the code has none.
std::optional<std::string_view> reason_phrase(std::uint16_t status);
// "422 Unprocessable Entity"; "799 <unknown status code>" when the code has no phrase.
std::string status_with_reason(std::uint16_t status);

// Whether the network policy lets a request go to this URL before any resolution: https only,
// no user name or password, a host, and an address literal only when it is public (or loopback
// where allowed).
std::expected<void, NetworkError> check_url_policy(const url::Url& url, bool allow_loopback);

// Whether an address (4 or 16 bytes, network order) is one the program may connect to: public
// unicast, or loopback where allowed.
bool is_allowed_address(std::span<const std::uint8_t> address, bool allow_loopback);

// The Referer that the host table gives for the URL's host.
std::optional<std::string> referer_for(const HttpClientConfig& config, const url::Url& url);

// Starts the TLS library for the process without its clean-up at exit: the I/O threads are never
// stopped, and one may be inside a handshake while the program exits. Called before anything
// else in the process starts TLS (the client does; so must a server of our own); later calls do
// nothing.
void start_tls_for_process();

// One client: a libcurl multi handle driven on the io_context's threads through a strand of its
// own, so it may be shared by tasks on any thread. Requests hold the client alive while they run.
class HttpClient;

std::expected<std::shared_ptr<HttpClient>, NetworkError> build_http_client(asio::io_context& io,
                                                                           HttpClientConfig config);

const HttpClientConfig& client_config(const HttpClient& client);

// Hosts whose last request failed at connection level, in name order; a request that a server
// answered (with any status) empties the set, one refused here or cancelled leaves it. Guarded by
// a lock.
class FailedHosts {
 public:
  void note(std::string_view host, const std::expected<void, NetworkError>& outcome);
  std::vector<std::string> hosts() const;
  std::size_t size() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> hosts_;
};

// The record the whole program shares.
FailedHosts& failed_hosts();

// Notes a request's outcome in the program's record.
void note_request_outcome(std::string_view host, const std::expected<void, NetworkError>& outcome);

}  // namespace velpra::net
