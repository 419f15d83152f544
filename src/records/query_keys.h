#pragma once
// The application's query keys: what a page asks the query cache for. Each key gives its cache
// key, a list of text and number segments; two keys are the same query exactly when their cache
// keys are equal. Keys whose cache key begins with "db" read only the library database and are
// marked stale together when reading progress is saved.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velpra::records {

// One segment of a cache key: a text or an integer.
using CacheSegment = std::variant<std::string, std::int64_t>;
using CacheKey = std::vector<CacheSegment>;

// The first segment of every key that reads only the library database.
inline constexpr std::string_view kDbSegment = "db";

// The library's history, pinned first, then newest first: ("db", "history").
struct HistoryKey {
  friend bool operator==(const HistoryKey&, const HistoryKey&) = default;
};
// The library entries: ("db", "library").
struct LibraryKey {
  friend bool operator==(const LibraryKey&, const LibraryKey&) = default;
};
// The release rhythms of library series: ("db", "rhythms").
struct RhythmsKey {
  friend bool operator==(const RhythmsKey&, const RhythmsKey&) = default;
};
// The shelves with their members: ("db", "shelves").
struct ShelvesKey {
  friend bool operator==(const ShelvesKey&, const ShelvesKey&) = default;
};
// The chapter updates: ("db", "updates").
struct UpdatesKey {
  friend bool operator==(const UpdatesKey&, const UpdatesKey&) = default;
};
// The number of unseen chapter updates: ("db", "updates-unseen").
struct UnseenUpdatesKey {
  friend bool operator==(const UnseenUpdatesKey&, const UnseenUpdatesKey&) = default;
};
// The bookmarked pages: ("db", "bookmarks").
struct BookmarksKey {
  friend bool operator==(const BookmarksKey&, const BookmarksKey&) = default;
};
// The chapter downloads: ("db", "downloads").
struct DownloadsKey {
  friend bool operator==(const DownloadsKey&, const DownloadsKey&) = default;
};
// The duplicate finder's result: ("db", "duplicates").
struct DuplicatesKey {
  friend bool operator==(const DuplicatesKey&, const DuplicatesKey&) = default;
};
// The reading statistics: ("db", "stats").
struct StatsKey {
  friend bool operator==(const StatsKey&, const StatsKey&) = default;
};

// What the library database knows of one series: ("db", "series", source, manga).
struct SeriesStateKey {
  std::string source;
  std::string manga;
  friend bool operator==(const SeriesStateKey&, const SeriesStateKey&) = default;
};
// The linked copies of one series: ("db", "linked", source, manga).
struct LinkedKey {
  std::string source;
  std::string manga;
  friend bool operator==(const LinkedKey&, const LinkedKey&) = default;
};
// One series with its chapters, from its source or its saved copy: ("series", source, manga).
struct SeriesKey {
  std::string source;
  std::string manga;
  friend bool operator==(const SeriesKey&, const SeriesKey&) = default;
};
// The pages of one chapter in one group: ("pages", source, manga, chapter, group).
struct PagesKey {
  std::string source;
  std::string manga;
  std::string chapter;
  std::string group;
  friend bool operator==(const PagesKey&, const PagesKey&) = default;
};
// A search of one provider: ("search", provider, query, 1 or 0 for adult).
struct SearchKey {
  std::string provider;
  std::string query;  // search_query_text of what was typed
  bool adult = false;
  friend bool operator==(const SearchKey&, const SearchKey&) = default;
};
// The text a search's key holds: split at white space, joined by single blanks and lower-cased,
// so that texts differing only there share one cached search.
std::string search_query_text(std::string_view text);
// The search key of `key`, `text` normalised as above, and `flag`.
SearchKey make_text_entry(std::string_view key, std::string_view text, bool flag);

CacheKey cache_key(const HistoryKey&);
CacheKey cache_key(const LibraryKey&);
CacheKey cache_key(const RhythmsKey&);
CacheKey cache_key(const ShelvesKey&);
CacheKey cache_key(const UpdatesKey&);
CacheKey cache_key(const UnseenUpdatesKey&);
CacheKey cache_key(const BookmarksKey&);
CacheKey cache_key(const DownloadsKey&);
CacheKey cache_key(const DuplicatesKey&);
CacheKey cache_key(const StatsKey&);
CacheKey cache_key(const SeriesStateKey& key);
CacheKey cache_key(const LinkedKey& key);
CacheKey cache_key(const SeriesKey& key);
CacheKey cache_key(const PagesKey& key);
CacheKey cache_key(const SearchKey& key);

// Whether the cache key belongs to the "db" group.
bool is_db_key(const CacheKey& key);

// A 64-bit hash of the segments that keeps segments apart (("ab", "c") and ("a", "bc") differ)
// and texts apart from numbers.
std::uint64_t cache_key_hash(const CacheKey& key);

// The hash of any query key, through its cache key: std::unordered_map<SearchKey, T,
// QueryKeyHash>.
struct QueryKeyHash {
  template <class Key>
  std::size_t operator()(const Key& key) const {
    return static_cast<std::size_t>(cache_key_hash(cache_key(key)));
  }
};

// Diagnostic texts: the type name, with each field of a keyed query ("SearchKey { provider:
// "mangadex", query: "x", adult: false }").
std::string debug_text(const HistoryKey&);
std::string debug_text(const LibraryKey&);
std::string debug_text(const RhythmsKey&);
std::string debug_text(const ShelvesKey&);
std::string debug_text(const UpdatesKey&);
std::string debug_text(const UnseenUpdatesKey&);
std::string debug_text(const BookmarksKey&);
std::string debug_text(const DownloadsKey&);
std::string debug_text(const DuplicatesKey&);
std::string debug_text(const StatsKey&);
std::string debug_text(const SeriesStateKey& key);
std::string debug_text(const LinkedKey& key);
std::string debug_text(const SeriesKey& key);
std::string debug_text(const PagesKey& key);
std::string debug_text(const SearchKey& key);
// ["db", "series", "mangadex", "x"]; numbers unquoted.
std::string debug_text(const CacheKey& key);

}  // namespace velpra::records
