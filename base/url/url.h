#pragma once
// Web addresses as browsers read them: parsing (absolute, or relative to a base), the
// normalised text and each of its components, with failures as short reasons.
//
// Input is UTF-8; ill-formed sequences read as U+FFFD. Leading and trailing C0 controls and
// spaces are ignored, and tabs and line breaks anywhere are dropped.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velpra::url {

// Why a text is not a URL (or a change to one cannot be made).
enum class UrlError {
  EmptyHost,                         // "empty host"
  InvalidDomainName,                 // "invalid international domain name"
  InvalidPort,                       // "invalid port number"
  InvalidIpv4Address,                // "invalid IPv4 address"
  InvalidIpv6Address,                // "invalid IPv6 address"
  InvalidDomainCharacter,            // "invalid domain character"
  RelativeUrlWithoutBase,            // "relative URL without a base"
  RelativeUrlWithCannotBeABaseBase,  // "relative URL with a cannot-be-a-base base"
  SetHostOnCannotBeABaseUrl,         // "a cannot-be-a-base URL doesn’t have a host to set"
  Overflow,                          // "URLs more than 4 GB are not supported"
};

// The short reason shown to the user, as listed beside each kind above.
std::string_view display(UrlError error);

// What the host of a URL is. `None` is a URL without host ("mailto:x", "sc:/p");
// `Empty` is an empty one ("file:///p").
enum class HostKind { None, Domain, Ipv4, Ipv6, Opaque, Empty };

// How the module's own sources build and take apart Url values; not for use elsewhere.
struct UrlAccess;

// A parsed URL: its normalised text plus where each component sits in it, so copies cost one
// string and the component getters allocate nothing. Made only by `parse` and the functions
// below, so its text always reads back as the same URL.
class Url {
 public:
  // The whole normalised text ("href").
  std::string_view href() const { return text_; }
  // The scheme in lower case, without the colon: "https".
  std::string_view scheme() const { return std::string_view(text_).substr(0, scheme_end_); }
  // The scheme with its colon: "https:".
  std::string_view protocol() const { return std::string_view(text_).substr(0, scheme_end_ + 1); }
  // Percent-encoded user name and password; empty when absent.
  std::string_view username() const;
  std::string_view password() const;
  // Host and port as written in the text ("example.com:8080", "[::1]"); empty without host.
  std::string_view host() const;
  // The serialised host alone: a lower-case domain, "1.2.3.4", "[::1]" or an opaque host.
  std::string_view hostname() const { return slice(host_start_, host_end_); }
  HostKind host_kind() const { return host_kind_; }
  // The port in decimal, or empty when none is given or it is the scheme's default.
  std::string_view port() const;
  std::optional<std::uint16_t> port_number() const { return port_; }
  // The port, or the scheme's default one (80 for http, 443 for https …) when none is given.
  std::optional<std::uint16_t> port_or_known_default() const;
  // The path: "/a/b" for a hierarchical one, the rest of the text for an opaque one
  // ("mailto:a@b" has the path "a@b").
  std::string_view pathname() const { return slice(path_start_, path_end()); }
  bool has_opaque_path() const { return opaque_path_; }
  // "?" and the query, or empty when the query is absent or empty.
  std::string_view search() const;
  // "#" and the fragment, or empty when the fragment is absent or empty.
  std::string_view hash() const;
  // The query and fragment without their marks; none when absent (an empty one is "").
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;
  // "scheme://host[:port]" for http(s), ws(s) and ftp (and blob: URLs of http(s) ones);
  // "null" for every other URL.
  std::string origin() const;
  // Whether the scheme is one of ftp, file, http, https, ws, wss.
  bool is_special() const;

  friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

 private:
  friend struct UrlAccess;
  Url() = default;
  std::string_view slice(std::uint32_t from, std::uint32_t to) const {
    return std::string_view(text_).substr(from, to - from);
  }
  std::uint32_t path_end() const;

  std::string text_;
  std::uint32_t scheme_end_ = 0;    // the colon after the scheme
  std::uint32_t username_end_ = 0;  // ':' before a password, '@', or host_start_
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t path_start_ = 0;
  std::optional<std::uint32_t> query_start_;     // the '?'
  std::optional<std::uint32_t> fragment_start_;  // the '#'
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::None;
  bool opaque_path_ = false;
};

// Parses `input` as a URL, relative to `base` when one is given.
std::expected<Url, UrlError> parse(std::string_view input, const Url* base = nullptr);

// Resolves a reference found at `base` (a link, a redirect's Location): parse relative to it.
std::expected<Url, UrlError> join(const Url& base, std::string_view reference);

// The URL with its host replaced by `host` (a host name or address, without port); the port
// is kept. Fails on URLs with an opaque path, on an empty host where the scheme needs one or
// where there are credentials or a port, and on hosts that do not parse.
std::expected<Url, UrlError> with_host(const Url& url, std::string_view host);

// The default port of a scheme: 21 ftp, 80 http and ws, 443 https and wss; none otherwise.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// A domain name in the ASCII form used on the wire. Names with non-ASCII characters go through
// IDNA (UTS #46 non-transitional, with the bidi and joiner checks, without the hyphen and
// length checks; mapped by the Unicode 17 table, though characters new since Unicode 15 are
// refused); ASCII names are only lower-cased, so an "xn--" label stays as written. Fails on
// names IDNA refuses, on an empty result, and on names holding a character no domain may hold
// (controls, space, % and the URL delimiters).
std::expected<std::string, UrlError> domain_to_ascii(std::string_view domain);

}  // namespace velpra::url
