/*
 * Decides which addresses a request may go to, turns failures and status codes into text, and
 * keeps the shared record of unreachable hosts. The address check works in two stages:
 * check_url_policy judges the URL's form and literal addresses, and is_allowed_address judges raw
 * address bytes, with in_prefix as the matcher underneath both. Outcomes flow from
 * note_request_outcome into the one FailedHosts object, where is_connection_level and
 * server_answered choose between adding a host, emptying the set and leaving it. That record is
 * the only mutable state here and is guarded by its own mutex; the other functions work from their
 * arguments alone.
 */
#include "src/net/http_client.h"

#include <arpa/inet.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "base/version.h"

namespace velpra::net {

std::string user_agent() { return fmt::format("Velpra/{}", kProgramVersion); }

// Each kind reads only the fields that belong to it, so an error must be built with the matching
// one filled: status for HttpStatus, limit for TooLarge, detail for the kinds that append it. A
// Policy detail is returned without a prefix and so has to be a readable message by itself.
std::string display(const NetworkError& error) {
  switch (error.kind) {
    case NetworkErrorKind::HttpStatus:
      return fmt::format("server returned HTTP {}", error.status);
    case NetworkErrorKind::Policy:
      return error.detail;
    case NetworkErrorKind::NameResolution:
      return "the host returned no addresses";
    case NetworkErrorKind::Connection:
      return "could not connect to the server: " + error.detail;
    case NetworkErrorKind::Timeout:
      return "the request timed out";
    case NetworkErrorKind::TooManyRedirects:
      return "too many redirects";
    case NetworkErrorKind::TooLarge:
      return fmt::format("response exceeds the {} byte limit", error.limit);
    case NetworkErrorKind::Cancelled:
      return "the request was cancelled";
    case NetworkErrorKind::Transfer:
      return "the transfer failed: " + error.detail;
    case NetworkErrorKind::Setup:
      return "could not set up the HTTP client: " + error.detail;
  }
  // Reached only when kind holds a value that has no case above; a newly added kind would get this
  // text until it has its own.
  return "the transfer failed";
}

// FailedHosts::note adds a host exactly when this is true, so widening the list also widens what
// counts as an unreachable host. Transfer is left out: such a failure does not show that the host
// could not be reached.
bool is_connection_level(const NetworkError& error) {
  return error.kind == NetworkErrorKind::NameResolution ||
         error.kind == NetworkErrorKind::Connection || error.kind == NetworkErrorKind::Timeout;
}

std::string_view method_name(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get:
      return "GET";
    case HttpMethod::Post:
      return "POST";
    case HttpMethod::Patch:
      return "PATCH";
    case HttpMethod::Put:
      return "PUT";
    case HttpMethod::Delete:
      return "DELETE";
  }
  return "GET";
}

namespace {

// Folds only A–Z, independent of the locale, so other bytes must match exactly. Ranges of
// different length compare unequal.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

// An IPv4 network: the address in network order and the number of leading bits that count.
struct Prefix4 {
  std::array<std::uint8_t, 4> bytes;
  int bits;
};

bool in_prefix(std::span<const std::uint8_t> address, std::span<const std::uint8_t> prefix,
               int bits) {
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    std::uint8_t mask = bits >= 8 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - bits));
    if ((address[i] & mask) != (prefix[i] & mask)) return false;
  }
  return true;
}

// Ranges that are not the public Internet: this network, private, shared, loopback, link-local,
// protocol assignments, documentation, benchmarking, multicast, reserved and broadcast.
constexpr Prefix4 kNonPublic4[] = {
    {{0, 0, 0, 0}, 8},      {{10, 0, 0, 0}, 8},     {{100, 64, 0, 0}, 10}, {{127, 0, 0, 0}, 8},
    {{169, 254, 0, 0}, 16}, {{172, 16, 0, 0}, 12},  {{192, 0, 0, 0}, 24},  {{192, 0, 2, 0}, 24},
    {{192, 88, 99, 0}, 24}, {{192, 168, 0, 0}, 16}, {{198, 18, 0, 0}, 15}, {{198, 51, 100, 0}, 24},
    {{203, 0, 113, 0}, 24}, {{224, 0, 0, 0}, 4},    {{240, 0, 0, 0}, 4},
};

bool allowed4(std::span<const std::uint8_t> a, bool allow_loopback) {
  if (allow_loopback && a[0] == 127) return true;
  return std::ranges::none_of(kNonPublic4,
                              [&](const Prefix4& p) { return in_prefix(a, p.bytes, p.bits); });
}

// Order matters: loopback and the forms that embed an IPv4 address are settled first, because ::1,
// the mapped form and the NAT64 form lie outside 2000::/3 and the later test would refuse them
// all.
bool allowed6(std::span<const std::uint8_t> a, bool allow_loopback) {
  static constexpr std::array<std::uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                          0, 0, 0, 0, 0, 0, 0, 1};
  if (std::ranges::equal(a, kLoopback)) return allow_loopback;
  static constexpr std::array<std::uint8_t, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  // The bytes not listed are zero, which makes this 64:ff9b::/96.
  static constexpr std::array<std::uint8_t, 12> kNat64{0x00, 0x64, 0xFF, 0x9B};
  // Addresses that carry an IPv4 address are judged by it.
  if (in_prefix(a, kMapped, 96) || in_prefix(a, kNat64, 96)) return allowed4(a.subspan(12), false);
  if (a[0] == 0x20 && a[1] == 0x02) return allowed4(a.subspan(2, 4), false);  // 6to4
  // Global unicast is 2000::/3; inside it, documentation and the special-purpose block.
  if ((a[0] & 0xE0) != 0x20) return false;
  static constexpr std::array<std::uint8_t, 4> kDoc{0x20, 0x01, 0x0D, 0xB8};
  // With 23 bits the third byte is masked with 0xFE, so 2001:0000 to 2001:01ff are refused while
  // 2001:0200 passes.
  static constexpr std::array<std::uint8_t, 4> kSpecial{0x20, 0x01, 0x00, 0x00};
  return !in_prefix(a, kDoc, 32) && !in_prefix(a, kSpecial, 23);
}

NetworkError policy_error(std::string text) {
  return NetworkError{.kind = NetworkErrorKind::Policy, .detail = std::move(text)};
}

}  // namespace

// The view points into the response's own header storage, so it must not outlive the response or a
// change to its headers.
std::optional<std::string_view> header_value(const HttpResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (ascii_iequal(key, name)) return value;
  }
  return std::nullopt;
}

std::optional<std::string> visible_etag(std::string_view value) {
  // Reading the bytes as unsigned keeps the upper bound meaningful for values from 128 up,
  // whatever the sign of char. An empty value passes and gives an empty string, not none.
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c > 126)) return std::nullopt;
  }
  return std::string(value);
}

// The length picks the address family and also guards the helpers, which index without bounds
// checks; other lengths are refused.
bool is_allowed_address(std::span<const std::uint8_t> address, bool allow_loopback) {
  if (address.size() == 4) return allowed4(address, allow_loopback);
  if (address.size() == 16) return allowed6(address, allow_loopback);
  return false;
}

// A domain name is accepted here on form alone. Its addresses are not known yet, and
// is_allowed_address is the test for them once they are.
std::expected<void, NetworkError> check_url_policy(const url::Url& url, bool allow_loopback) {
  if (url.scheme() != "https")
    return std::unexpected(policy_error("only https addresses are allowed"));
  if (!url.username().empty() || !url.password().empty()) {
    return std::unexpected(policy_error("addresses with a user name or password are not allowed"));
  }
  std::string host(url.hostname());
  if (url.host_kind() == url::HostKind::Ipv4) {
    std::array<std::uint8_t, 4> bytes{};
    // inet_pton returns 1 only for a literal it could parse, so an unparsable one ends in the same
    // refusal as a non-public one.
    if (inet_pton(AF_INET, host.c_str(), bytes.data()) == 1 &&
        is_allowed_address(bytes, allow_loopback)) {
      return {};
    }
    return std::unexpected(policy_error("the address " + host + " is not public"));
  }
  if (url.host_kind() == url::HostKind::Ipv6) {
    std::array<std::uint8_t, 16> bytes{};
    // Drops the first and last character, the brackets around an IPv6 literal, since inet_pton
    // takes the bare address: "[::1]" becomes "::1".
    std::string inner = host.size() > 2 ? host.substr(1, host.size() - 2) : host;
    if (inet_pton(AF_INET6, inner.c_str(), bytes.data()) == 1 &&
        is_allowed_address(bytes, allow_loopback)) {
      return {};
    }
    return std::unexpected(policy_error("the address " + host + " is not public"));
  }
  if (url.host_kind() != url::HostKind::Domain || host.empty()) {
    return std::unexpected(policy_error("the address has no host"));
  }
  return {};
}

// The first matching entry wins, and the comparison is exact, case included, so table entries must
// be spelled the way hostname() returns them.
std::optional<std::string> referer_for(const HttpClientConfig& config, const url::Url& url) {
  for (const auto& [host, referer] : config.referer_hosts) {
    if (host == url.hostname()) return referer;
  }
  return std::nullopt;
}

// The views refer to string literals and stay valid for the life of the program. Gaps in the
// ranges, such as 306, fall to the default and give none.
std::optional<std::string_view> reason_phrase(std::uint16_t status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return std::nullopt;
  }
}

std::string status_with_reason(std::uint16_t status) {
  return fmt::format("{} {}", status, reason_phrase(status).value_or("<unknown status code>"));
}

namespace {

// Whether a server answered: a response of any status, or one given up for its size or its
// redirects. A request the policy refused, one cancelled or one never set up says nothing about
// the connection, and neither does a transfer that broke off for an unknown reason.
bool server_answered(const std::expected<void, NetworkError>& outcome) {
  if (outcome) return true;
  switch (outcome.error().kind) {
    case NetworkErrorKind::HttpStatus:
    case NetworkErrorKind::TooManyRedirects:
    case NetworkErrorKind::TooLarge:
      return true;
    default:
      return false;
  }
}

}  // namespace

void FailedHosts::note(std::string_view host, const std::expected<void, NetworkError>& outcome) {
  std::lock_guard lock(mutex_);
  if (!outcome && is_connection_level(outcome.error())) {
    hosts_.emplace(host);
  } else if (server_answered(outcome)) {
    // Clears the set directly because the mutex is already held and is not recursive; calling
    // clear() here would lock it twice.
    hosts_.clear();
  }
}

// Returns a copy made under the lock, so the caller can walk it while other threads keep noting
// outcomes. A separate call to size() may already disagree with it.
std::vector<std::string> FailedHosts::hosts() const {
  std::lock_guard lock(mutex_);
  return {hosts_.begin(), hosts_.end()};
}

std::size_t FailedHosts::size() const {
  std::lock_guard lock(mutex_);
  return hosts_.size();
}

void FailedHosts::clear() {
  std::lock_guard lock(mutex_);
  hosts_.clear();
}

// Initialisation of the local static is thread-safe, so the first calls may come from several
// threads at once.
FailedHosts& failed_hosts() {
  // Never destroyed: the I/O threads run until the process ends, and a request ending during the
  // exit still notes its outcome here.
  static FailedHosts& record = *new FailedHosts;
  return record;
}

void note_request_outcome(std::string_view host, const std::expected<void, NetworkError>& outcome) {
  failed_hosts().note(host, outcome);
}

}  // namespace velpra::net
