#pragma once
// Where a link leads: the in-app `Location` (path, query, fragment) and the `LinkTarget` that
// links, buttons and routes carry; their parsing, resolution against the current location, path
// normalisation and percent-encoding, and their text forms.
//
// Nothing here fails: every text parses into some value. Pure functions, any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vorl::router {

// An in-app location. Built by `parse_path_location` or `resolve_link_target`, the path is "/" or
// "/"-joined segments, none empty, "." or "..", no trailing "/", each in its canonical
// percent-encoded form, so normalising it again changes nothing. The query is kept as written
// (search parameters decode it when read); the fragment is kept decoded.
struct Location {
  std::string path;
  std::string query;     // without the "?"; empty when there is none
  std::string fragment;  // without the "#"; empty when there is none
  friend bool operator==(const Location&, const Location&) = default;
};

// A reference relative to the current location: "", "?q", "#f", "child", "../x".
struct Href {
  std::shared_ptr<const std::string> text;
  explicit Href(std::string_view t) : text(std::make_shared<const std::string>(t)) {}
  std::string_view view() const { return *text; }
  friend bool operator==(const Href& a, const Href& b) { return a.view() == b.view(); }
};

// A URL with a scheme ("web:page", "mailto:someone"), held whole.
struct External {
  std::shared_ptr<const std::string> url;
  explicit External(std::string_view u) : url(std::make_shared<const std::string>(u)) {}
  std::string_view view() const { return *url; }
  friend bool operator==(const External& a, const External& b) { return a.view() == b.view(); }
};

// A step through the window's history: -1 back, +1 forward.
struct History {
  std::int32_t step = 0;
  friend bool operator==(History, History) = default;
};

// What a link, button or route points at. Copies share their texts.
using LinkTarget = std::variant<Location, Href, External, History>;

// A text that is either the input itself (nothing needed changing) or a new one.
class MaybeOwned {
 public:
  explicit MaybeOwned(std::string_view borrowed) : value_(borrowed) {}
  explicit MaybeOwned(std::string owned) : value_(std::move(owned)) {}
  std::string_view view() const {
    return std::visit([](const auto& v) { return std::string_view(v); }, value_);
  }
  bool is_borrowed() const { return std::holds_alternative<std::string_view>(value_); }

 private:
  std::variant<std::string_view, std::string> value_;
};

// Classifies a link text: a text whose first ":" follows a scheme (a letter, then letters,
// digits, "+", "-" or ".") is `External`; else one starting with "/" is a parsed `Location`;
// anything else, the empty text included, is an `Href`. Only the first ":" counts, so "a/b:c" is
// an `Href`, "/a:b" a `Location` and "C:x" an `External`.
LinkTarget link_target_from_text(std::string_view text);

// Parses a path-form href such as "/a/b?x=1#top": the fragment follows the first "#" (decoded),
// the query the first "?" before it (as written); the rest is the path, normalised.
Location parse_path_location(std::string_view text);

// The canonical path of a "/"-joined text: empty pieces and "." dropped, ".." taking the segment
// before it away (never above the root), each segment decoded and re-encoded canonically, no
// trailing "/". "." and ".." are recognised as written, so "%2e%2E" stays one segment "%2E%2E".
std::string normalize_path(std::string_view text);

// Appends one decoded segment in canonical form: bytes of the path-segment set (controls,
// space, non-ASCII and " # % / < > ? [ \ ] ^ ` { | }) as "%XX" in upper-case hex, the rest as
// they are; a segment "." or ".." as "%2E" per dot; an empty segment writes nothing.
void encode_path_segment(std::string_view segment, std::string& out);

// One path segment decoded for matching routes: "%XX" escapes become bytes, a stray "%" stays,
// ill-formed UTF-8 becomes U+FFFD; "+" is not a space. The input itself when it holds no "%".
MaybeOwned percent_decode_component(std::string_view text);

// The location a target leads to from `current`. A `Location` is itself; an `Href` starting with
// "?" keeps the current path, one starting with "#" the current path and query; any other `Href`
// is taken below the current path, which counts as a directory ("chapter" from "/series" is
// "/series/chapter", "../x" is "/x", "" is the current path alone). Query and fragment of an
// `Href` are taken as written. `External` and `History` targets lead nowhere in the app.
std::optional<Location> resolve_link_target(const LinkTarget& target, const Location& current);

// The in-app location of a URL of the app's own scheme: "web://app/read?x=1" with the scheme
// "web" is "/app/read" with the query "x=1", and "web:" is "/". None when the URL does not start
// with exactly that scheme (compared byte for byte) and ":".
std::optional<Location> location_from_scheme_url(std::string_view url, std::string_view scheme);

// The path, then "?" and the query when there is one, then "#" and the fragment percent-encoded
// by the URL Standard's fragment set when there is one.
std::string fmt_location(const Location& location);

// An `Href` or `External` text unchanged, a `Location` by `fmt_location`, a `History` step as
// "history(-1)".
std::string fmt_link_target(const LinkTarget& target);

// Whether a link to `path` counts as active while `current_path` is shown: exact, the two paths
// are equal; otherwise also when the current path continues `path` with "/". The root "/" is only
// ever active exactly.
bool path_is_active(std::string_view current_path, std::string_view path, bool exact);

}  // namespace vorl::router
