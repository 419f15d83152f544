// The URL parser: a state machine over the input's bytes. Every decision it takes looks at
// ASCII characters only, and every non-ASCII byte is percent-encoded wherever it lands, so
// walking UTF-8 bytes gives the same URL as walking code points.

#include "base/url/url.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "base/url/internal.h"

namespace velpra::url {

using internal::is_ascii_alpha;
using internal::is_ascii_digit;

namespace {

// Lies outside 0 to 255, the values at() returns for real bytes, so the end of input can't be
// mistaken for a byte such as 0xFF.
constexpr int kEof = -1;
// Url keeps its offsets as 32-bit numbers, so a text longer than this can't be indexed.
constexpr std::uint32_t kMaxLength = std::numeric_limits<std::uint32_t>::max();

// The URL as its separate parts, the form the parser builds.
struct Record {
  std::string scheme;
  // Kept in step with scheme by set_scheme. The parser branches on it for backslashes, empty hosts
  // and query encoding, so assigning scheme directly would leave those choices wrong.
  bool special = false;
  std::string username;
  std::string password;
  std::optional<internal::Host> host;  // none: the URL has no host
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  std::string opaque;             // the path, when opaque
  std::vector<std::string> path;  // the segments otherwise
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  void set_scheme(std::string_view s);
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
};

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

void Record::set_scheme(std::string_view s) {
  scheme = s;
  special = is_special_scheme(s);
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The two characters must end the text or be followed by a delimiter. "C|/x" and "C:" match, while
// "C:x" doesn't, because there the letter and colon are just the start of a longer segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
         (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(
      a, b, [](char x, char y) { return internal::ascii_lower(x) == internal::ascii_lower(y); });
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

// The encoded spellings count too, in either case, so ".%2E" climbs one level just as ".." does.
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Removes the last path segment, except the drive letter a file URL's path starts with.
void shorten_path(Record& url) {
  // Only a lone "C:" in a file URL is held back. With the path C:, a the last segment still goes,
  // and a further ".." then leaves C: in place.
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// The cast would turn kEof into byte 0xFF, so callers rule out the end of input before they come
// here.
void append_byte(std::string& out, int c, const internal::ByteSet& set) {
  internal::append_encoded_byte(out, static_cast<unsigned char>(c), set);
}

// Drops leading and trailing C0 controls and spaces and every tab and line break, and
// replaces ill-formed UTF-8.
std::string prepare_input(std::string_view input) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
  // Most of the work is skipped when there is nothing to drop: the copy without tabs and line
  // breaks is made only if one of them occurs.
  if (input.find_first_of("\t\n\r") == std::string_view::npos) {
    return internal::to_valid_utf8(input);
  }
  std::string kept;
  kept.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') kept.push_back(c);
  }
  return internal::to_valid_utf8(kept);
}

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// Runs the state machine over text that prepare_input has cleaned and returns the parts, or the
// first error met. A null base means only absolute URLs are accepted. The record owns copies of
// what it takes, so neither the input nor the base has to outlive the call.
std::expected<Record, UrlError> basic_parse(const std::string& in, const Record* base) {
  Record url;
  State state = State::SchemeStart;
  // Text collected but not yet assigned to a part: the scheme, the credentials or host, the port
  // digits, or one path segment. Whoever uses it up clears it, since the next state goes on
  // appending to the same string.
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // Signed, because p falls to -1 when the input is read again from the start, and the comparison
  // with n at the foot of the loop has to hold for that value.
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  const auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(in[i]) : kEof;
  };
  const auto rest = [&](std::ptrdiff_t i) { return std::string_view(in).substr(i); };
  const auto fail = [](UrlError e) { return std::unexpected(e); };
  const internal::ByteSet& userinfo_set = internal::byte_set(PercentEncodeSet::Userinfo);
  const internal::ByteSet& path_set = internal::byte_set(PercentEncodeSet::Path);
  const internal::ByteSet& c0_set = internal::byte_set(PercentEncodeSet::C0Control);
  const internal::ByteSet& query_set = internal::byte_set(PercentEncodeSet::Query);
  const internal::ByteSet& special_query_set = internal::byte_set(PercentEncodeSet::SpecialQuery);
  const internal::ByteSet& fragment_set = internal::byte_set(PercentEncodeSet::Fragment);

  // Each turn handles one byte, or the end of input, in the current state. A state that wants its
  // successor to see the same byte does --p, which the loop's ++p cancels; ++p inside a state
  // swallows one byte more.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer.push_back(internal::ascii_lower(static_cast<char>(c)));
          state = State::Scheme;
        } else {
          state = State::NoScheme;
          --p;
        }
        break;

      case State::Scheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(internal::ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          url.set_scheme(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.special && base != nullptr && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.special) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            state = State::PathOrAuthority;
            ++p;
          } else {
            // Nothing but a slash straight after the colon gives a non-special URL a segmented
            // path: "mailto:a@b" becomes opaque, "sc:/p" doesn't.
            url.opaque_path = true;
            state = State::OpaquePath;
          }
        } else {
          // Not a scheme after all: read the whole input again as a relative reference.
          buffer.clear();
          state = State::NoScheme;
          // The loop's ++p brings this to 0. For "a/b" the scheme state stops at '/', and NoScheme
          // then starts again from 'a'.
          p = -1;
        }
        break;

      case State::NoScheme:
        if (base == nullptr) return fail(UrlError::RelativeUrlWithoutBase);
        if (base->opaque_path && c != '#') return fail(UrlError::RelativeUrlWithCannotBeABaseBase);
        // An opaque path has no segments to resolve against, so a fragment is the one kind of
        // reference it accepts. Path and query are taken over unchanged.
        if (base->opaque_path) {
          url.set_scheme(base->scheme);
          url.opaque_path = true;
          url.opaque = base->opaque;
          url.query = base->query;
          url.fragment.emplace();
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        // This state is entered only from NoScheme, which has already refused a null base, and
        // from SpecialRelativeOrAuthority, which is chosen only when there is a base. That is why
        // base is used here without a test.
        url.set_scheme(base->scheme);
        if (c == '/' || (url.special && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (url.special && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // An earlier '@' belongs to the user name or password.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first colon divides user name from password, and the flag outlives a later
            // '@'. In "u:p:q@h" the second colon is data and is encoded into the password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_byte(password_token_seen ? url.password : url.username,
                        static_cast<unsigned char>(b), userinfo_set);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail(UrlError::EmptyHost);
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Host:
        // Colons between brackets belong to an IPv6 address. In "[::1]:80" only the last one ends
        // the host and starts the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail(UrlError::EmptyHost);
          auto host = internal::parse_host(buffer, !url.special);
          if (!host) return fail(host.error());
          url.host = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special && c == '\\')) {
          // Leaves the delimiter, or the end of input, for PathStart, which decides from it
          // whether a path, query or fragment follows.
          --p;
          if (url.special && buffer.empty()) return fail(UrlError::EmptyHost);
          auto host = internal::parse_host(buffer, !url.special);
          if (!host) return fail(host.error());
          url.host = std::move(*host);
          buffer.clear();
          state = State::PathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            // Capping at 65536 keeps the sum from wrapping however many digits there are, since
            // 65536 * 10 + 9 still fits in 32 bits, while the value stays recognisably out of
            // range. Leading zeros do no harm: "0080" gives 80.
            for (char d : buffer) port = std::min<std::uint32_t>(port * 10 + (d - '0'), 65536);
            if (port > 65535) return fail(UrlError::InvalidPort);
            // A scheme without a default port gives an empty optional, which compares unequal to
            // any number, so the port is kept.
            if (default_port(url.scheme) == port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::PathStart;
          --p;
        } else {
          return fail(UrlError::InvalidPort);
        }
        break;

      case State::File:
        url.set_scheme("file");
        // Set before anything else is looked at, so a file URL has a host even when no later step
        // names one. The branches below and the following states overwrite it where the base or
        // the input supplies one.
        url.host = internal::Host{HostKind::Empty, {}};
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            if (!starts_with_windows_drive_letter(rest(p))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_windows_drive_letter(rest(p)) && !base->path.empty() &&
                is_normalized_windows_drive_letter(base->path[0])) {
              url.path.push_back(base->path[0]);
            }
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // "file://C:/": the drive letter starts the path; the buffer carries it there.
            state = State::Path;
          } else if (buffer.empty()) {
            url.host = internal::Host{HostKind::Empty, {}};
            state = State::PathStart;
          } else {
            auto host = internal::parse_host(buffer, false);
            if (!host) return fail(host.error());
            if (host->text == "localhost") *host = internal::Host{HostKind::Empty, {}};
            url.host = std::move(*host);
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::PathStart:
        if (url.special) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        }
        break;

      case State::Path:
        if (c == kEof || c == '/' || (url.special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (url.special && c == '\\');
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // Dots at the very end name a directory, so an empty segment is added to keep the
            // final slash: "/a/b/.." gives "/a/". When a slash follows, the next segment supplies
            // the rest and nothing is added.
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer)) {
            if (!slash) url.path.emplace_back();
          } else {
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query.emplace();
            state = State::Query;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::Fragment;
          }
        } else {
          append_byte(buffer, c, path_set);
        }
        break;

      case State::OpaquePath:
        if (c == '?') {
          url.query.emplace();
          state = State::Query;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment is encoded so that the text keeps it.
          const int next = at(p + 1);
          url.opaque += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          append_byte(url.opaque, c, c0_set);
        }
        break;

      case State::Query:
        if (c == '#') {
          url.fragment.emplace();
          state = State::Fragment;
        } else if (c != kEof) {
          // The set depends on the scheme: special URLs have one of their own for the query.
          append_byte(*url.query, c, url.special ? special_query_set : query_set);
        }
        break;

      case State::Fragment:
        if (c != kEof) append_byte(*url.fragment, c, fragment_set);
        break;
    }
    // Tested after the switch, so each state gets to see kEof and finish its part. A state that
    // did --p at the end of input makes p smaller than n again, which gives the next state its
    // turn at kEof.
    if (p >= n) break;
  }
  return url;
}

}  // namespace

// A friend of Url, so it alone fills in the private offsets. serialize and decompose are inverses:
// changing a URL means taking it apart, editing the Record and writing it out anew, which keeps
// text and offsets in agreement.
struct UrlAccess {
  static std::optional<Url> canonical_web_url(std::string_view in);

  // Writes the parts in order and notes each offset just before or after the piece it marks. The
  // pieces go in as they are, so they must already be encoded, as basic_parse and decompose leave
  // them.
  static std::expected<Url, UrlError> serialize(const Record& r) {
    Url url;
    std::string& s = url.text_;
    s = r.scheme;
    url.scheme_end_ = static_cast<std::uint32_t>(s.size());
    s.push_back(':');
    if (r.host) {
      s += "//";
      if (r.includes_credentials()) {
        s += r.username;
        url.username_end_ = static_cast<std::uint32_t>(s.size());
        if (!r.password.empty()) {
          s.push_back(':');
          s += r.password;
        }
        s.push_back('@');
      } else {
        // An end equal to host_start_ is how "no credentials" is recorded; password() tests for
        // exactly that.
        url.username_end_ = static_cast<std::uint32_t>(s.size());
      }
      url.host_start_ = static_cast<std::uint32_t>(s.size());
      s += r.host->text;
      url.host_end_ = static_cast<std::uint32_t>(s.size());
      url.host_kind_ = r.host->kind;
      if (r.port) fmt::format_to(std::back_inserter(s), ":{}", *r.port);
      url.port_ = r.port;
    } else {
      // All three point just past the colon, so hostname() is an empty slice. After "/." below,
      // path_start_ lies two bytes further on, which is why host() has to test the host kind
      // first.
      url.username_end_ = url.host_start_ = url.host_end_ = url.scheme_end_ + 1;
      // Without "/." a path starting with an empty segment would read back as a host.
      if (!r.opaque_path && r.path.size() > 1 && r.path[0].empty()) s += "/.";
    }
    url.path_start_ = static_cast<std::uint32_t>(s.size());
    url.opaque_path_ = r.opaque_path;
    if (r.opaque_path) {
      s += r.opaque;
    } else {
      // An empty list writes nothing, one empty segment writes "/", and the segments a and ""
      // write "/a/".
      for (const std::string& segment : r.path) {
        s.push_back('/');
        s += segment;
      }
    }
    if (r.query) {
      url.query_start_ = static_cast<std::uint32_t>(s.size());
      s.push_back('?');
      s += *r.query;
    }
    if (r.fragment) {
      url.fragment_start_ = static_cast<std::uint32_t>(s.size());
      s.push_back('#');
      s += *r.fragment;
    }
    // Checked once at the end, because the text only grows: if the final size fits in 32 bits, so
    // did every offset taken on the way. Encoding can lengthen a text, so the check on the input
    // in parse isn't enough.
    if (s.size() > kMaxLength) return std::unexpected(UrlError::Overflow);
    return url;
  }

  static Record decompose(const Url& url) {
    Record r;
    r.set_scheme(url.scheme());
    if (url.host_kind_ != HostKind::None) {
      r.username = url.username();
      r.password = url.password();
      r.host = internal::Host{url.host_kind_, std::string(url.hostname())};
      r.port = url.port_;
    }
    r.opaque_path = url.opaque_path_;
    const std::string_view path = url.pathname();
    if (url.opaque_path_) {
      r.opaque = path;
    } else if (!path.empty()) {
      // A hierarchical path is "/" followed by each segment; no segment holds a '/'.
      std::size_t start = 1;
      for (;;) {
        const std::size_t slash = path.find('/', start);
        // At the last segment slash is npos and the count becomes huge, which substr cuts to the
        // end of the path. "/a/" gives the segments a and "", so a final slash survives the round
        // trip.
        r.path.emplace_back(path.substr(start, slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
      }
    }
    if (auto q = url.query()) r.query.emplace(*q);
    if (auto f = url.fragment()) r.fragment.emplace(*f);
    return r;
  }
};

std::string_view display(UrlError error) {
  switch (error) {
    case UrlError::EmptyHost:
      return "empty host";
    case UrlError::InvalidDomainName:
      return "invalid international domain name";
    case UrlError::InvalidPort:
      return "invalid port number";
    case UrlError::InvalidIpv4Address:
      return "invalid IPv4 address";
    case UrlError::InvalidIpv6Address:
      return "invalid IPv6 address";
    case UrlError::InvalidDomainCharacter:
      return "invalid domain character";
    case UrlError::RelativeUrlWithoutBase:
      return "relative URL without a base";
    case UrlError::RelativeUrlWithCannotBeABaseBase:
      return "relative URL with a cannot-be-a-base base";
    case UrlError::SetHostOnCannotBeABaseUrl:
      return "a cannot-be-a-base URL doesn\u2019t have a host to set";
    case UrlError::Overflow:
      return "URLs more than 4 GB are not supported";
  }
  return "invalid URL";
}

std::string_view Url::username() const {
  // Without a host username_end_ lies before scheme_end_ + 3, and the unsigned length of the slice
  // would wrap.
  if (host_kind_ == HostKind::None) return {};
  return slice(scheme_end_ + 3, username_end_);
}

std::string_view Url::password() const {
  if (username_end_ < host_start_ && text_[username_end_] == ':') {
    return slice(username_end_ + 1, host_start_ - 1);
  }
  return {};
}

std::string_view Url::host() const {
  if (host_kind_ == HostKind::None) return {};
  return slice(host_start_, path_start_);
}

std::string_view Url::port() const {
  if (!port_) return {};
  return slice(host_end_ + 1, path_start_);
}

std::optional<std::uint16_t> Url::port_or_known_default() const {
  return port_ ? port_ : default_port(scheme());
}

std::uint32_t Url::path_end() const {
  // The query comes first in the text, so its mark ends the path when both are there. A '?' inside
  // a fragment isn't recorded in query_start_ and can't be taken for one.
  if (query_start_) return *query_start_;
  if (fragment_start_) return *fragment_start_;
  return static_cast<std::uint32_t>(text_.size());
}

std::optional<std::string_view> Url::query() const {
  if (!query_start_) return std::nullopt;
  const auto end = fragment_start_.value_or(static_cast<std::uint32_t>(text_.size()));
  return slice(*query_start_ + 1, end);
}

std::optional<std::string_view> Url::fragment() const {
  if (!fragment_start_) return std::nullopt;
  return slice(*fragment_start_ + 1, static_cast<std::uint32_t>(text_.size()));
}

std::string_view Url::search() const {
  const auto q = query();
  if (!q || q->empty()) return {};
  return slice(*query_start_, *query_start_ + 1 + static_cast<std::uint32_t>(q->size()));
}

std::string_view Url::hash() const {
  const auto f = fragment();
  if (!f || f->empty()) return {};
  return slice(*fragment_start_, static_cast<std::uint32_t>(text_.size()));
}

bool Url::is_special() const { return is_special_scheme(scheme()); }

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    return fmt::format("{}://{}", s, host());
  }
  if (s == "blob") {
    // A blob: URL made by a web page carries the page's URL as its path.
    auto inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
  }
  return "null";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

namespace {

// Bytes that stand for themselves in every part of a canonical web address: letters, digits and
// the sub-delimiters, never percent-encoded and never changed by the parser.
constexpr internal::ByteSet kKeptAnywhere =
    internal::ByteSet{}
        .add("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
        .add("-._~!$&()*+,;=:@%");
// These sets may only hold bytes that the parser would copy unchanged into that part, because a
// text made of them is taken as it stands. Leaving a byte out costs just a full parse; adding one
// the parser encodes would give the same address two texts.
constexpr internal::ByteSet kPathBytes = internal::ByteSet{kKeptAnywhere}.add("/'");
constexpr internal::ByteSet kQueryBytes = internal::ByteSet{kKeptAnywhere}.add("/?");
constexpr internal::ByteSet kFragmentBytes = internal::ByteSet{kKeptAnywhere}.add("/?'");
constexpr internal::ByteSet kHostBytes =
    internal::ByteSet{}.add("abcdefghijklmnopqrstuvwxyz0123456789-.");

// The end of the run of bytes from `from` that are all in `set`.
std::size_t span_of(std::string_view in, std::size_t from, const internal::ByteSet& set) {
  while (from < in.size() && set.has(static_cast<unsigned char>(in[from]))) ++from;
  return from;
}

}  // namespace

// An http or https address already in the form the parser writes (lower-case domain, no
// default port, no dot segments, nothing to encode) parses to itself: the offsets are read off
// the text without building it again. Stored records hold thousands of such addresses. Anything
// else gives none and takes the full parse.
std::optional<Url> UrlAccess::canonical_web_url(std::string_view in) {
  std::size_t scheme_end = 0;
  if (in.starts_with("https://")) {
    scheme_end = 5;
  } else if (in.starts_with("http://")) {
    scheme_end = 4;
  } else {
    return std::nullopt;
  }
  const std::size_t host_start = scheme_end + 3;
  const std::size_t host_end = span_of(in, host_start, kHostBytes);
  const std::string_view host = in.substr(host_start, host_end - host_start);
  // A domain of plain labels whose last one starts with a letter, so it is no IPv4 address.
  if (host.empty() || host.front() == '.' || host.back() == '.' ||
      host.find("..") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::size_t last_label = host.rfind('.') + 1;  // 0 when there is one label
  if (host[last_label] < 'a' || host[last_label] > 'z' || host.starts_with("xn--") ||
      host.find(".xn--") != std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t at = host_end;
  std::optional<std::uint16_t> port;
  if (at < in.size() && in[at] == ':') {
    const std::size_t digits_end = span_of(in, at + 1, internal::ByteSet{}.add("0123456789"));
    const std::string_view digits = in.substr(at + 1, digits_end - at - 1);
    // The parser would rewrite "080" as "80", so leading zeros aren't canonical, though a single 0
    // is. The limit of five digits keeps the sum below at 99999 or less.
    if (digits.empty() || digits.size() > 5 || (digits.size() > 1 && digits.front() == '0')) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char d : digits) value = value * 10 + static_cast<std::uint32_t>(d - '0');
    if (value > 65535 || value == (scheme_end == 5 ? 443u : 80u)) return std::nullopt;
    port = static_cast<std::uint16_t>(value);
    at = digits_end;
  }
  if (at >= in.size() || in[at] != '/') return std::nullopt;
  const std::size_t path_start = at;
  const std::size_t path_end = span_of(in, path_start, kPathBytes);
  // Dot segments (also encoded ones) and backslashes are rewritten by the parser.
  const std::string_view path = in.substr(path_start, path_end - path_start);
  // A cheap filter: every spelling of a dot segment contains one of these two texts, so most paths
  // skip the loop. "/.well-known/x" does enter it, and passes because no whole segment is a dot
  // form.
  if (path.find("/.") != std::string_view::npos || path.find("%2") != std::string_view::npos) {
    for (std::size_t segment = 0; segment < path.size();) {
      // segment is the index of a slash and the name lies between it and the next one. After the
      // last slash the find gives npos, which min turns into the path's length, and that ends the
      // loop.
      const std::size_t next = std::min(path.find('/', segment + 1), path.size());
      const std::string_view name = path.substr(segment + 1, next - segment - 1);
      std::string lowered(name);
      for (char& c : lowered) c = internal::ascii_lower(c);
      if (lowered == "." || lowered == ".." || lowered == "%2e" || lowered == ".%2e" ||
          lowered == "%2e." || lowered == "%2e%2e") {
        return std::nullopt;
      }
      segment = next;
    }
  }
  at = path_end;
  std::optional<std::size_t> query_start;
  std::optional<std::size_t> fragment_start;
  if (at < in.size() && in[at] == '?') {
    query_start = at;
    at = span_of(in, at + 1, kQueryBytes);
  }
  if (at < in.size() && in[at] == '#') {
    fragment_start = at;
    at = span_of(in, at + 1, kFragmentBytes);
  }
  // A leftover byte is one that its part may not hold unencoded, or one this quick check doesn't
  // handle, so the full parse decides.
  if (at != in.size()) return std::nullopt;
  Url url;
  url.text_ = std::string(in);
  url.scheme_end_ = static_cast<std::uint32_t>(scheme_end);
  url.username_end_ = url.host_start_ = static_cast<std::uint32_t>(host_start);
  url.host_end_ = static_cast<std::uint32_t>(host_end);
  url.host_kind_ = HostKind::Domain;
  url.port_ = port;
  url.path_start_ = static_cast<std::uint32_t>(path_start);
  if (query_start) url.query_start_ = static_cast<std::uint32_t>(*query_start);
  if (fragment_start) url.fragment_start_ = static_cast<std::uint32_t>(*fragment_start);
  return url;
}

namespace internal {
std::optional<Url> canonical_web_url(std::string_view input) {
  return UrlAccess::canonical_web_url(input);
}
}  // namespace internal

// Without a base the quick check goes first. Otherwise the input is cleaned, basic_parse splits it
// into a Record, resolving it against the base's parts, and serialize writes the normalised text
// with its offsets.
std::expected<Url, UrlError> parse(std::string_view input, const Url* base) {
  // Comes before the quick check, which stores positions in the input as 32-bit offsets without
  // testing them.
  if (input.size() > kMaxLength) return std::unexpected(UrlError::Overflow);
  if (base == nullptr) {
    if (auto quick = UrlAccess::canonical_web_url(input)) return std::move(*quick);
  }
  std::optional<Record> base_record;
  if (base != nullptr) base_record = UrlAccess::decompose(*base);
  auto record = basic_parse(prepare_input(input), base_record ? &*base_record : nullptr);
  if (!record) return std::unexpected(record.error());
  return UrlAccess::serialize(*record);
}

std::expected<Url, UrlError> join(const Url& base, std::string_view reference) {
  return parse(reference, &base);
}

std::expected<Url, UrlError> with_host(const Url& url, std::string_view host) {
  if (url.has_opaque_path()) return std::unexpected(UrlError::SetHostOnCannotBeABaseUrl);
  Record r = UrlAccess::decompose(url);
  if (host.empty()) {
    // Credentials and a port need a host to hang on, and so do the network schemes.
    if ((r.special && r.scheme != "file") || r.includes_credentials() || r.port) {
      return std::unexpected(UrlError::EmptyHost);
    }
    r.host = internal::Host{HostKind::Empty, {}};
  } else {
    auto parsed = internal::parse_host(host, !r.special);
    if (!parsed) return std::unexpected(parsed.error());
    if (r.scheme == "file" && parsed->text == "localhost") {
      *parsed = internal::Host{HostKind::Empty, {}};
    }
    r.host = std::move(*parsed);
  }
  return UrlAccess::serialize(r);
}

}  // namespace velpra::url
