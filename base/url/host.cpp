// Hosts of URLs: domains (through IDNA), IPv4 and IPv6 addresses, and opaque hosts.

#include <fmt/format.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "base/url/internal.h"

namespace velpra::url {
namespace internal {
namespace {

// The string starts with a NUL, so it has to be taken by size: `sizeof - 1` below drops just the
// terminator, while reading it as a C string would give an empty set.
constexpr char kForbiddenHostChars[] = "\0\t\n\r #/:<>?@[\\]^|";
constexpr ByteSet kForbiddenHost =
    ByteSet().add(std::string_view(kForbiddenHostChars, sizeof kForbiddenHostChars - 1));

// Adds the other control characters, DEL and '%' to the host set. parse_host decodes before this
// set is applied, so a '%' still present comes from a malformed or doubled escape: "%2541" decodes
// to "%41" and is refused.
constexpr ByteSet forbidden_domain_set() {
  ByteSet s = kForbiddenHost;
  for (int b = 0; b < 0x20; ++b) s.add(static_cast<unsigned char>(b));
  return s.add('%').add(0x7F);
}
constexpr ByteSet kForbiddenDomain = forbidden_domain_set();

bool contains_any(std::string_view text, const ByteSet& set) {
  for (char c : text) {
    if (set.has(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

struct IdnaCloser {
  void operator()(UIDNA* p) const { uidna_close(p); }
};

// One UTS #46 processor for the whole program; ICU allows concurrent use of it.
const UIDNA* uts46() {
  // The initialiser runs once even when several threads arrive together. If ICU fails to open, the
  // pointer stays null for the rest of the run and uts46_to_ascii gives none for every name.
  static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* p =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    if (U_FAILURE(status)) p = nullptr;
    return std::unique_ptr<UIDNA, IdnaCloser>(p);
  }();
  return idna.get();
}

// Hyphen and length rules do not apply to URL hosts.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

struct IdnaUpdate {
  char32_t from;
  char32_t to;  // 0: ignored
};

// Must stay sorted by `from`: apply_idna_updates looks code points up by binary search.
constexpr IdnaUpdate kIdnaUpdates[] = {
#include "base/url/idna_update.inc"
};

// Writes a code point as one to four bytes. U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 |
// 0x29 give C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ICU 72 maps by the IDNA table of Unicode 15.0; the code points whose mapping changed since
// are mapped here first, so hosts read as they do in current browsers. Ill-formed UTF-8 is
// passed through for ICU to refuse.
std::string apply_idna_updates(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  std::size_t i = 0;
  while (i < domain.size()) {
    const auto lead = static_cast<unsigned char>(domain[i]);
    // Bytes 0x80 to 0xC1 also get length 2 here, but `well_formed` turns them down below.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The shift leaves the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07 for
    // 4.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    // A sequence cut off by the end of the text fails here, so the loop below never reads past it.
    bool well_formed = lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4 && i + length <= domain.size());
    for (std::size_t k = 1; well_formed && k < length; ++k) {
      const auto b = static_cast<unsigned char>(domain[i + k]);
      well_formed = (b & 0xC0) == 0x80;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (!well_formed) {
      // Moves on by a single byte, so a valid character right after a broken sequence is still
      // decoded.
      out.push_back(domain[i++]);
      continue;
    }
    const auto* update =
        std::lower_bound(std::begin(kIdnaUpdates), std::end(kIdnaUpdates), cp,
                         [](const IdnaUpdate& u, char32_t c) { return u.from < c; });
    if (update != std::end(kIdnaUpdates) && update->from == cp) {
      // A target of 0 writes nothing, so a name made up of ignored code points becomes empty.
      if (update->to != 0) append_utf8(out, update->to);
    } else {
      out.append(domain.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::optional<std::string> uts46_to_ascii(std::string_view input) {
  const std::string domain = apply_idna_updates(input);
  const UIDNA* idna = uts46();
  // ICU counts in 32-bit signed lengths.
  if (idna == nullptr || domain.size() > std::numeric_limits<int32_t>::max() / 8) {
    return std::nullopt;
  }
  // The length limit above also keeps this size, four times the name plus 16, within the int32_t
  // passed to ICU.
  std::string out(domain.size() * 4 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU returns the length it needs, so the second attempt gets a buffer of that
    // size.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // Faults in the name itself are reported in info.errors while `status` still says success, so
    // both are checked.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

// An IPv4 part: decimal, octal with a leading 0, or hex with 0x. Values past 2^32 are held
// as 2^32 + 1, more than any address holds.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] | 0x20) == 'x') {
    // A bare "0x" leaves no digits and reads as 0.
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    // A lone "0" does not get here and is read as decimal.
    part.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kTooBig = (std::uint64_t{1} << 32) + 1;
  std::uint64_t value = 0;
  for (char c : part) {
    int digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      // One bad digit refuses the whole part: "08" is taken as octal, where 8 is no digit.
      return std::nullopt;
    }
    // Capping after each digit keeps the next multiplication within 64 bits, however long the part
    // is.
    value = std::min(value * static_cast<std::uint64_t>(radix) + digit, kTooBig);
  }
  return value;
}

// Empty parts are kept: "a..b" gives "a", "" and "b". Empty text gives one empty part, so callers
// can use back() without a check.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether a domain has to be read as an IPv4 address, by its last part. One trailing dot
// is ignored, as in parse_ipv4.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // All digits count even where ipv4_number refuses them, so "1.08" goes to parse_ipv4 and fails
  // there instead of passing as a domain.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
    return true;
  }
  return ipv4_number(last).has_value();
}

// Takes one to four parts, the last filling all the bytes the others leave. "1.2.3" gives 3 + (1
// << 24) + (2 << 16), which is 1.2.0.3.
std::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(UrlError::InvalidIpv4Address);
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto n = ipv4_number(part);
    if (!n) return std::unexpected(UrlError::InvalidIpv4Address);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected(UrlError::InvalidIpv4Address);
  }
  // The last of n parts covers 5 - n bytes: below 256 with four parts, below 2^32 with one.
  // ipv4_number's cap of 2^32 + 1 is over the limit in each case.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::unexpected(UrlError::InvalidIpv4Address);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

// Fills the pieces from the left, noting where "::" stood, and moves those after it to the right
// end once the text is read. `piece` is the next slot to fill and `p` the position in the text.
std::expected<std::array<std::uint16_t, 8>, UrlError> parse_ipv6(std::string_view input) {
  const auto failure = std::unexpected(UrlError::InvalidIpv6Address);
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  // Past the end this gives -1, which equals no character and is no digit, so looking ahead needs
  // no bounds check.
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return failure;
    p += 2;
    // `compress` is the index just after the gap. The "::" uses up a slot itself, so it stands for
    // at least one zero piece.
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return failure;
    if (at(p) == ':') {
      if (compress != -1) return failure;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(at(p))) {
      value = value * 16 + hex_value(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return failure;
      // The digits were read as hex, so step back and read them again as decimal.
      p -= length;
      // The address fills two pieces, so it can start at index 6 at the latest.
      if (piece > 6) return failure;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return failure;
          }
        }
        if (!is_ascii_digit(at(p))) return failure;
        while (is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return failure;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return failure;
          ++p;
        }
        // Two numbers share a piece: "1.2" gives 1 * 0x100 + 2 = 0x0102.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return failure;
      break;
    }
    if (at(p) == ':') {
      ++p;
      // Refuses a single ':' at the end, as in "1:".
      if (at(p) == -1) return failure;
    } else if (at(p) != -1) {
      return failure;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // In "1::2" the 1 is at index 0, `compress` is 2 and the 2 is at index 2, so `piece` ends at
    // 3. One swap exchanges indexes 2 and 7, leaving zeros between.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return failure;
  }
  return address;
}

// Lower-case hex pieces, with the first longest run of two or more zero pieces as "::".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  int compress = -1;
  // Starting at 1 means a run needs two zeros to win, and the strict comparison below keeps the
  // first of equal runs.
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      // Past index 0 the piece before has already written one ':', so "1:" and ":" make "1::".
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    out += fmt::format("{:x}", address[i]);
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

}  // namespace

// Brackets mean IPv6 for either kind of host. Otherwise an opaque host is checked and escaped as
// it stands, while any other host is decoded, converted to ASCII and then sorted into IPv4 or
// domain.
std::expected<Host, UrlError> parse_host(std::string_view input, bool opaque) {
  if (!input.empty() && input.front() == '[') {
    // A lone "[" fails here too, so the substr below has at least two characters to remove.
    if (input.back() != ']') {
      return std::unexpected(UrlError::InvalidIpv6Address);
    }
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    return Host{HostKind::Ipv6, serialize_ipv6(*address)};
  }
  if (opaque) {
    // '%' is not in this set, so escapes in an opaque host stay as written.
    if (contains_any(input, kForbiddenHost)) {
      return std::unexpected(UrlError::InvalidDomainCharacter);
    }
    Host host{input.empty() ? HostKind::Empty : HostKind::Opaque, {}};
    append_encoded(host.text, input, byte_set(PercentEncodeSet::C0Control));
    return host;
  }
  // Decoding comes first so that the domain checks see the real characters: "a%2Fb" becomes "a/b"
  // and is refused.
  auto ascii = domain_to_ascii(to_valid_utf8(percent_decode(input)));
  if (!ascii) return std::unexpected(ascii.error());
  // Tested on the converted name, as the mapping can turn other digit forms into ASCII ones.
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::unexpected(address.error());
    return Host{HostKind::Ipv4, fmt::format("{}.{}.{}.{}", *address >> 24, (*address >> 16) & 255,
                                            (*address >> 8) & 255, *address & 255)};
  }
  return Host{HostKind::Domain, std::move(*ascii)};
}

}  // namespace internal

std::expected<std::string, UrlError> domain_to_ascii(std::string_view domain) {
  std::string ascii;
  if (internal::is_ascii(domain)) {
    ascii.reserve(domain.size());
    for (char c : domain) ascii.push_back(internal::ascii_lower(c));
  } else {
    auto mapped = internal::uts46_to_ascii(domain);
    if (!mapped) return std::unexpected(UrlError::InvalidDomainName);
    ascii = std::move(*mapped);
  }
  // Checked after the mapping, which can remove every character of a name that was not empty.
  if (ascii.empty()) return std::unexpected(UrlError::EmptyHost);
  // Also after the mapping, since that can produce forbidden ASCII: the full-width slash U+FF0F
  // becomes '/'.
  if (internal::contains_any(ascii, internal::kForbiddenDomain)) {
    return std::unexpected(UrlError::InvalidDomainCharacter);
  }
  return ascii;
}

}  // namespace velpra::url
