/*
 * Turns link text and deep-link URLs into locations, resolves relative links against the current
 * one, and writes locations back as text. Text passes through split_location, which cuts off
 * fragment and query and gives the rest to normalize_path; that decodes each segment and has
 * encode_path_segment write it again in one fixed form. Because different spellings of a path end
 * up as the same string, path_is_active can compare plain text. The functions share only constant
 * data and can be called in any order.
 */
#include "ui-library/router/location.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/url/percent_encoding.h"

namespace vorl::router {
namespace {

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes a path segment writes as "%XX". Wider than the URL path set: a segment must not hold
// "/" or a "%" that could read as an escape, and the brackets, "\" and "|" are kept out too.
constexpr std::array<bool, 256> kPathSegmentSet = [] {
  std::array<bool, 256> set{};
  for (int b = 0; b < 0x21; ++b) set[b] = true;  // controls and the space
  // From 0x7F up every byte is escaped, so each byte of a multi-byte UTF-8 character gets its own
  // escape: "é" becomes "%C3%A9".
  for (int b = 0x7F; b < 0x100; ++b) set[b] = true;
  for (char c : std::string_view("\"#%/<>?[\\]^`{|}")) set[static_cast<unsigned char>(c)] = true;
  return set;
}();

// The URL scheme grammar: a letter, then letters, digits, "+", "-" or ".".
bool is_scheme(std::string_view text) {
  if (text.empty() || !is_ascii_letter(text.front())) return false;
  for (char c : text.substr(1)) {
    if (!is_ascii_letter(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

// A path segment as text: escapes decoded and ill-formed UTF-8 read as U+FFFD, so that a
// normalised path normalises to itself also when raw bytes came in. Plain ASCII without "%" is
// the input itself.
MaybeOwned decode_text(std::string_view piece) {
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
  // as ASCII.
  const bool plain = std::ranges::all_of(
      piece, [](char c) { return c != '%' && static_cast<unsigned char>(c) < 0x80; });
  if (plain) return MaybeOwned(piece);
  return MaybeOwned(velpra::url::percent_decode_utf8(piece));
}

// Splits "path?query#fragment" at the first "#", then at the first "?" before it; the query is
// kept as written, the fragment decoded only when asked and only when it holds a "%" (otherwise
// copied as written), the path normalised.
Location split_location(std::string_view text, bool decode_fragment) {
  Location out;
  // The "#" has to be cut first, so that a "?" after it stays in the fragment: "/a#b?c" has the
  // path "/a", no query and the fragment "b?c".
  if (const auto hash = text.find('#'); hash != std::string_view::npos) {
    const std::string_view fragment = text.substr(hash + 1);
    // The decoded text may live in a temporary that ends with this statement, so its view is
    // copied at once and not kept.
    out.fragment = decode_fragment ? percent_decode_component(fragment).view() : fragment;
    text = text.substr(0, hash);
  }
  if (const auto question = text.find('?'); question != std::string_view::npos) {
    out.query = text.substr(question + 1);
    text = text.substr(0, question);
  }
  out.path = normalize_path(text);
  return out;
}

}  // namespace

LinkTarget link_target_from_text(std::string_view text) {
  // Only a valid scheme before the first colon makes the text external: "mailto:someone" is, while
  // "a/b:c" stays an `Href` because "a/b" holds a slash.
  if (const auto colon = text.find(':');
      colon != std::string_view::npos && is_scheme(text.substr(0, colon))) {
    return External(text);
  }
  if (text.starts_with('/')) return parse_path_location(text);
  return Href(text);
}

Location parse_path_location(std::string_view text) { return split_location(text, true); }

// Rebuilds the path from a stack of segments, dropping empty ones: "/a//b/../c/" becomes "/a/c",
// and empty text becomes "/".
std::string normalize_path(std::string_view text) {
  std::vector<MaybeOwned> stack;
  std::size_t start = 0;
  // The last piece ends at text.size() and sets `start` one past it, which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece == ".") continue;
    // Dots are compared before decoding, so "%2E%2E" is an ordinary segment and not a step up.
    if (piece == "..") {
      // A ".." at the root is dropped: "/../a" gives "/a".
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    stack.push_back(decode_text(piece));
  }
  if (stack.empty()) return "/";
  std::string out;
  out.reserve(text.size() + 1);
  for (const auto& segment : stack) {
    out.push_back('/');
    encode_path_segment(segment.view(), out);
  }
  return out;
}

void encode_path_segment(std::string_view segment, std::string& out) {
  // Written plainly, these would be read as steps when the path is normalised again.
  if (segment == "." || segment == "..") {
    for (std::size_t i = 0; i < segment.size(); ++i) out += "%2E";
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : segment) {
    // A signed char could be negative, which would index outside the table.
    const auto b = static_cast<unsigned char>(c);
    if (!kPathSegmentSet[b]) {
      out.push_back(c);
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
}

MaybeOwned percent_decode_component(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return MaybeOwned(text);
  return MaybeOwned(velpra::url::percent_decode_utf8(text));
}

std::optional<Location> resolve_link_target(const LinkTarget& target, const Location& current) {
  if (const auto* location = std::get_if<Location>(&target)) return *location;
  const auto* href = std::get_if<Href>(&target);
  if (href == nullptr) return std::nullopt;
  const std::string_view text = href->view();
  // Keeps the path and replaces the query; the old fragment goes unless the link has its own,
  // which is taken as written.
  if (text.starts_with('?')) {
    Location out{.path = current.path};
    std::string_view rest = text.substr(1);
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
      out.fragment = rest.substr(hash + 1);
      rest = rest.substr(0, hash);
    }
    out.query = rest;
    return out;
  }
  if (text.starts_with('#')) {
    return Location{
        .path = current.path, .query = current.query, .fragment = std::string(text.substr(1))};
  }
  // The current path acts as a folder, its last segment kept: "u" at "/s/t" gives "/s/t/u", and
  // ".." gives "/s". The joined text is split again, so the current path must be normalised, or a
  // raw "?" in it would start the query.
  std::string joined;
  joined.reserve(current.path.size() + 1 + text.size());
  joined += current.path;
  joined.push_back('/');
  joined += text;
  return split_location(joined, false);
}

std::optional<Location> location_from_scheme_url(std::string_view url, std::string_view scheme) {
  // The length is checked before the colon is read, as the URL may be no more than the scheme
  // itself. Case counts here.
  if (!url.starts_with(scheme) || url.size() == scheme.size() || url[scheme.size()] != ':') {
    return std::nullopt;
  }
  std::string_view rest = url.substr(scheme.size() + 1);
  if (rest.starts_with("//")) rest.remove_prefix(2);
  std::string path;
  path.reserve(rest.size() + 1);
  path.push_back('/');
  path += rest;
  return parse_path_location(path);
}

std::string fmt_location(const Location& location) {
  std::string out = location.path;
  if (!location.query.empty()) {
    out.push_back('?');
    out += location.query;
  }
  if (!location.fragment.empty()) {
    out.push_back('#');
    // The fragment is encoded because parse_path_location stores it decoded; path and query go out
    // as they are held.
    out += velpra::url::percent_encode(location.fragment, velpra::url::PercentEncodeSet::Fragment);
  }
  return out;
}

std::string fmt_link_target(const LinkTarget& target) {
  struct Visitor {
    std::string operator()(const Location& l) const { return fmt_location(l); }
    std::string operator()(const Href& h) const { return std::string(h.view()); }
    std::string operator()(const External& e) const { return std::string(e.view()); }
    std::string operator()(History h) const { return fmt::format("history({})", h.step); }
  };
  // An alternative added to `LinkTarget` needs an overload above, or this does not compile.
  return std::visit(Visitor{}, target);
}

bool path_is_active(std::string_view current_path, std::string_view path, bool exact) {
  if (current_path == path) return true;
  // Every path lies under "/", so without this a link to the root would be active on all pages.
  if (exact || path == "/") return false;
  // The "/" after the prefix keeps "/a" from being active on "/ab", while "/a/b" still counts. The
  // size check keeps the index in range.
  return current_path.size() > path.size() && current_path.starts_with(path) &&
         current_path[path.size()] == '/';
}

}  // namespace vorl::router
