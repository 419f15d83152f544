#pragma once
// Query keys. A cache key is a list of segments such as ("db", "history"); the cache finds an
// entry by the hash of its segments and confirms it by comparing typed keys. Segments that are
// equal hash alike: a text is a text whether it lives for the program or is shared, and an integer
// is its mathematical value whether signed or not. An `Id` is opaque and equals only an `Id`.
//
// A key type becomes a query key by specialising `KeyTraits` (below): its segments, its debug
// text and the set of client defaults its entries fall back to.

#include <array>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-library/query/inline_list.h"

namespace vorl::query {

enum class SegmentKind : std::uint8_t {
  Static = 0,  // a text that lives for the whole program
  Int = 1,     // a signed 64-bit integer
  UInt = 2,    // an unsigned 64-bit integer
  Shared = 3,  // a shared, reference-counted text
  Id = 4,      // an opaque 64-bit value
};

class KeySegment {
 public:
  // An empty static text; what a list of segments holds in its unused places.
  KeySegment() = default;
  // A text with static storage (a literal, a constant); it is not copied.
  static KeySegment fixed(std::string_view static_text);
  static KeySegment shared(std::string text);
  static KeySegment shared(std::shared_ptr<const std::string> text);
  static KeySegment integer(std::int64_t value);
  static KeySegment unsigned_integer(std::uint64_t value);
  static KeySegment id(std::uint64_t value);

  SegmentKind kind() const { return kind_; }
  bool is_text() const { return kind_ == SegmentKind::Static || kind_ == SegmentKind::Shared; }
  bool is_integer() const { return kind_ == SegmentKind::Int || kind_ == SegmentKind::UInt; }

  // The text of a text segment; empty for the other kinds.
  std::string_view text() const { return text_; }
  // The raw 64 bits of an integer or id segment.
  std::uint64_t bits() const { return bits_; }

  // Equality by the table of kinds: texts by bytes, integers by value, ids only with ids.
  friend bool operator==(const KeySegment& a, const KeySegment& b);

 private:
  KeySegment(SegmentKind kind, std::string_view text, std::shared_ptr<const std::string> owner,
             std::uint64_t bits)
      : kind_(kind), text_(text), owner_(std::move(owner)), bits_(bits) {}

  SegmentKind kind_ = SegmentKind::Static;
  std::string_view text_;
  std::shared_ptr<const std::string> owner_;  // keeps a Shared text alive
  std::uint64_t bits_ = 0;
};

// A key's segments; keys and prefixes of up to six are held without allocation.
using KeySegments = InlineList<KeySegment, 6>;

// The key's hash: equal keys hash alike (so `Int` 5 and `UInt` 5 agree; `Int` -1 and the largest
// `UInt` differ).
std::uint64_t key_hash(std::span<const KeySegment> key);

// Low 32 bits: the hash of the first segment alone; high 32 bits: the hash of the first two (0
// for a key of one segment); 0 for an empty key. Prefix filters compare these before segments.
std::uint64_t prefix_fingerprint(std::span<const KeySegment> key);

// True when `key` starts with `prefix` segment by segment (an empty prefix starts every key).
bool key_starts_with(std::span<const KeySegment> key, std::span<const KeySegment> prefix);

// The debug list: ["db", "history"], texts quoted with escapes, integers in decimal, ids as "#"
// and lowercase hex; an empty key is [].
std::string key_debug_text(std::span<const KeySegment> key);

// One segment's debug form, as in the list above.
std::string segment_debug_text(const KeySegment& segment);

// A text quoted for debug output: "a\"b", control characters escaped.
std::string quoted_debug_text(std::string_view text);

// A `Shared` text segment for a file path: the path as UTF-8 (invalid sequences replaced) with
// every "\" turned into "/", so that one folder always gives one key.
KeySegment path_segment(const std::filesystem::path& path);

// ---- Tags ----

// An invalidation label: a kind (a fixed text such as "series") and an id, both part of its
// identity. A filter with the id kAnyTagId matches the kind under every id.
struct Tag {
  std::string kind;
  std::uint64_t id = 0;
  friend bool operator==(const Tag&, const Tag&) = default;
};

inline constexpr std::uint64_t kAnyTagId = ~std::uint64_t{0};

// `Tag { kind: "series", id: 4 }`: how the handles show an entry's tags.
std::string tag_debug_text(const Tag& tag);

// A single-line debug text ("Type { a: 1, b: [2, 3] }") laid out over lines: each field of a
// record, element of a non-empty list, set or map, and the value in Some(...) or a pair on a line
// of its own, four spaces deeper and followed by a comma; the closer on a line at the opening's
// depth. Empty lists and records without fields stay as they are; quoted texts are copied.
std::string multi_line_debug_text(std::string_view single_line);

// The tags of one entry, in order. Most entries carry one or two, held in the list itself.
using TagList = InlineList<Tag, 2>;

struct TagHash {
  std::size_t operator()(const Tag& tag) const;
};

// ---- Key types ----

// Which of the client's two default sets a key type's entries resolve unset options against.
enum class DefaultSet : std::uint8_t {
  Network,  // data from outside sources
  Local,    // the local database and file system
};

// Specialise for each key type K:
//
//   template <> struct KeyTraits<SearchKey> {
//     static KeySegments segments(const SearchKey& key);  // its cache key
//     static std::string debug(const SearchKey& key);     // "SearchKey { provider: "x", ... }"
//     static constexpr DefaultSet kDefaults = DefaultSet::Network;
//     static constexpr bool kConstant = false;  // optional: true when no value enters the key
//     static constexpr std::string_view kTypeName = "app::SearchKey";  // optional: reported name
//     static std::string data_debug(const Data& data);  // optional: the data's single-line text
//   };
//
// The key type itself must be copyable and equality-comparable; two keys of one type name the same
// entry exactly when they are equal.
template <class K>
struct KeyTraits;

template <class K>
concept QueryKey = std::copy_constructible<K> && std::equality_comparable<K> &&
    requires(const K& key) {
  { KeyTraits<K>::segments(key) } -> std::same_as<KeySegments>;
  { KeyTraits<K>::debug(key) } -> std::convertible_to<std::string>;
  { KeyTraits<K>::kDefaults } -> std::convertible_to<DefaultSet>;
};

// True when the key type declares that its cache key never depends on its value.
template <class K>
constexpr bool constant_key() {
  if constexpr (requires { KeyTraits<K>::kConstant; }) {
    return KeyTraits<K>::kConstant;
  } else {
    return false;
  }
}

// The hash of a key's cache key; computed once per type for constant keys.
template <QueryKey K>
std::uint64_t typed_key_hash(const K& key) {
  if constexpr (constant_key<K>()) {
    static const std::uint64_t hash = key_hash(KeyTraits<K>::segments(key));
    return hash;
  } else {
    return key_hash(KeyTraits<K>::segments(key));
  }
}

}  // namespace vorl::query
