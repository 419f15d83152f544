/*
 * Turns typed query keys into the segment lists that the cache compares, and derives grouping,
 * hashing and diagnostic text. Each key type has a cache_key overload that puts fixed literals in
 * front of its fields, if it has any. is_db_key and cache_key_hash see only the resulting list, so
 * a key type becomes hashable through its overload alone. Search text has to be normalised before
 * it reaches cache_key, which takes the query as it stands.
 */
#include "src/records/query_keys.h"

#include "base/hash/fnv.h"
#include "base/text/case_mapping.h"
#include "base/text/white_space.h"
#include "src/records/debug_text.h"

namespace velpra::records {
namespace {

CacheKey db(std::string_view name) { return {std::string(kDbSegment), std::string(name)}; }

// Copies every view into a string that the key owns, so the arguments need to live only for the
// call. It makes text segments only; a number has to be appended afterwards, as the search key
// does.
CacheKey keyed(std::initializer_list<std::string_view> texts) {
  CacheKey key;
  key.reserve(texts.size());
  for (const auto t : texts) key.emplace_back(std::string(t));
  return key;
}

// Shared by the three key types whose fields are just source and manga; the caller passes its own
// type name, which is all that tells their texts apart.
std::string series_debug(std::string_view type_name, const std::string& source,
                         const std::string& manga) {
  std::string out;
  DebugStruct(out, type_name).field("source", source).field("manga", manga).finish();
  return out;
}

}  // namespace

CacheKey cache_key(const HistoryKey&) { return db("history"); }
CacheKey cache_key(const LibraryKey&) { return db("library"); }
CacheKey cache_key(const RhythmsKey&) { return db("rhythms"); }
CacheKey cache_key(const ShelvesKey&) { return db("shelves"); }
CacheKey cache_key(const UpdatesKey&) { return db("updates"); }
CacheKey cache_key(const UnseenUpdatesKey&) { return db("updates-unseen"); }
CacheKey cache_key(const BookmarksKey&) { return db("bookmarks"); }
CacheKey cache_key(const DownloadsKey&) { return db("downloads"); }
CacheKey cache_key(const DuplicatesKey&) { return db("duplicates"); }
CacheKey cache_key(const StatsKey&) { return db("stats"); }

// The leading "db" keeps this key distinct from SeriesKey, which has the same remaining segments.
// Without it the stored state and the series itself would share one cache entry.
CacheKey cache_key(const SeriesStateKey& key) {
  return keyed({kDbSegment, "series", key.source, key.manga});
}
CacheKey cache_key(const LinkedKey& key) {
  return keyed({kDbSegment, "linked", key.source, key.manga});
}
CacheKey cache_key(const SeriesKey& key) { return keyed({"series", key.source, key.manga}); }
CacheKey cache_key(const PagesKey& key) {
  return keyed({"pages", key.source, key.manga, key.chapter, key.group});
}
std::string search_query_text(std::string_view text) {
  // White space goes first, then case: "  One   PIECE" becomes "One PIECE" and then "one piece".
  // The parameter does not hide the namespace text, because a name looked up before :: ignores
  // variables.
  return text::lowercase(text::collapse_whitespace(text));
}
// The key becomes the provider and the flag becomes adult, by position in SearchKey. A SearchKey
// built directly skips the normalising, so "One" and "one" would then be two queries.
SearchKey make_text_entry(std::string_view key, std::string_view text, bool flag) {
  return SearchKey{std::string(key), search_query_text(text), flag};
}

CacheKey cache_key(const SearchKey& key) {
  CacheKey out = keyed({"search", key.provider, key.query});
  out.emplace_back(std::int64_t{key.adult ? 1 : 0});
  return out;
}

bool is_db_key(const CacheKey& key) {
  // front() on an empty vector is undefined, so an empty key has to leave here.
  if (key.empty()) return false;
  // A number in first place gives a null pointer, which counts as outside the group.
  const auto* first = std::get_if<std::string>(&key.front());
  return first != nullptr && *first == kDbSegment;
}

// Feeds the segments in order into one running FNV-1a state; a key without segments returns the
// offset basis unchanged.
std::uint64_t cache_key_hash(const CacheKey& key) {
  std::uint64_t state = hash::kFnv1a64OffsetBasis;
  for (const auto& segment : key) {
    if (const auto* text = std::get_if<std::string>(&segment)) {
      // The tag marks the kind of segment, so the text "1" and the number 1 feed different bytes.
      // It cannot mark where a text ends: with plain bytes, ("atb") and ("a", "b") would both feed
      // t, a, t, b.
      state = hash::fnv1a64("t", state);
      state = hash::fnv1a64_text(*text, state);
    } else {
      // Unsigned, so that the shifts below work on the plain bit pattern of a negative number too.
      const auto n = static_cast<std::uint64_t>(std::get<std::int64_t>(segment));
      char bytes[8];
      // Lowest byte first whatever the machine's byte order: 1 becomes 01 followed by seven 00
      // bytes.
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
      state = hash::fnv1a64("n", state);
      state = hash::fnv1a64(std::string_view(bytes, 8), state);
    }
  }
  return state;
}

std::string debug_text(const HistoryKey&) { return "HistoryKey"; }
std::string debug_text(const LibraryKey&) { return "LibraryKey"; }
std::string debug_text(const RhythmsKey&) { return "RhythmsKey"; }
std::string debug_text(const ShelvesKey&) { return "ShelvesKey"; }
std::string debug_text(const UpdatesKey&) { return "UpdatesKey"; }
std::string debug_text(const UnseenUpdatesKey&) { return "UnseenUpdatesKey"; }
std::string debug_text(const BookmarksKey&) { return "BookmarksKey"; }
std::string debug_text(const DownloadsKey&) { return "DownloadsKey"; }
std::string debug_text(const DuplicatesKey&) { return "DuplicatesKey"; }
std::string debug_text(const StatsKey&) { return "StatsKey"; }

std::string debug_text(const SeriesStateKey& key) {
  return series_debug("SeriesStateKey", key.source, key.manga);
}
std::string debug_text(const LinkedKey& key) {
  return series_debug("LinkedKey", key.source, key.manga);
}
std::string debug_text(const SeriesKey& key) {
  return series_debug("SeriesKey", key.source, key.manga);
}

std::string debug_text(const PagesKey& key) {
  std::string out;
  DebugStruct(out, "PagesKey")
      .field("source", key.source)
      .field("manga", key.manga)
      .field("chapter", key.chapter)
      .field("group", key.group)
      .finish();
  return out;
}

std::string debug_text(const SearchKey& key) {
  std::string out;
  DebugStruct(out, "SearchKey")
      .field("provider", key.provider)
      .field("query", key.query)
      .field("adult", key.adult)
      .finish();
  return out;
}

// Quoting texts but not numbers keeps "1" and 1 distinguishable; an empty key gives [].
std::string debug_text(const CacheKey& key) {
  std::string out = "[";
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (i > 0) out += ", ";
    if (const auto* text = std::get_if<std::string>(&key[i])) {
      append_quoted(out, *text);
    } else {
      append_integer(out, std::get<std::int64_t>(key[i]));
    }
  }
  out += ']';
  return out;
}

}  // namespace velpra::records
