/*
 * Connects each records key to the query cache by specializing KeyTraits for it. Keys without
 * fields take everything from DbUnitKeyTraits. Keys with fields take their debug text, defaults
 * and type name from FieldKeyTraits and add segments(), which hands over to a *_cache_key function
 * that other code can call too. Cached data is turned into text by data_debug, which picks a
 * value_debug_text overload and recurses through optionals, vectors and infinite pages. All
 * functions here are stateless, so the same key value gives equal segments at each call.
 */
#pragma once
// The application's fifteen query keys as keys of the query cache: their cache keys (those of
// src/records/query_keys.h), their debug texts, the default set their unset options fall back to
// ("db" keys the local one, the three source keys the network one) and the type name they report.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/records/query_keys.h"
#include "ui-library/query/infinite.h"
#include "ui-library/query/key.h"

namespace velpra::ui::data {

using records::BookmarksKey;
using records::DownloadsKey;
using records::DuplicatesKey;
using records::HistoryKey;
using records::LibraryKey;
using records::LinkedKey;
using records::PagesKey;
using records::RhythmsKey;
using records::SearchKey;
using records::SeriesKey;
using records::SeriesStateKey;
using records::ShelvesKey;
using records::StatsKey;
using records::UnseenUpdatesKey;
using records::UpdatesKey;

// Single-line debug texts of the keys' values, in the records' convention (entry snapshots).
inline std::string value_debug_text(std::uint32_t count) { return std::to_string(count); }
inline std::string value_debug_text(const std::string& text) {
  return vorl::query::quoted_debug_text(text);
}
template <class T>
requires requires(const T& value) { debug_text(value); }
// Takes part only for types that have a debug_text of their own, found through the namespace of
// the value's type, as for the records. The constraint keeps it out of the way for other types, so
// they are rejected at overload choice and not inside this body.
std::string value_debug_text(const T& value) { return debug_text(value); }
template <class T>
std::string value_debug_text(const std::optional<T>& value) {
  // The inner call sees the overloads declared above this point. Argument lookup does not help for
  // an element such as std::string, whose namespace is std, so an overload for a new element type
  // belongs above the templates that are to call it. A count of 3 gives "Some(3)".
  return value ? "Some(" + value_debug_text(*value) + ")" : "None";
}
template <class T>
std::string value_debug_text(const std::vector<T>& items) {
  // The separator goes before every item but the first, so an empty vector gives "[]" and the
  // counts 1 and 2 give "[1, 2]".
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += value_debug_text(items[i]);
  }
  return out + "]";
}
template <class P, class R>
std::string value_debug_text(const vorl::query::InfiniteData<P, R>& data) {
  std::string out = "InfiniteData { pages: [";
  for (std::size_t i = 0; i < data.pages.size(); ++i) {
    if (i > 0) out += ", ";
    // Pages are held through a pointer, so each element must point at a page when this runs. The
    // page's own type then selects the overload: a page that is a vector prints with its own
    // brackets inside the outer ones.
    out += value_debug_text(*data.pages[i]);
  }
  return out + "], page_params: " + value_debug_text(data.page_params) + " }";
}

namespace detail {

// ("db", name): a key with no fields.
template <class K, const std::string_view& Name, const std::string_view& TypeName>
struct DbUnitKeyTraits {
  // The key argument is ignored because its type alone settles the result: any HistoryKey gives
  // ("db", "history").
  static vorl::query::KeySegments segments(const K&) {
    return {vorl::query::KeySegment::fixed(records::kDbSegment),
            vorl::query::KeySegment::fixed(Name)};
  }
  static std::string debug(const K& key) { return records::debug_text(key); }
  // Fixed rather than a parameter, since every key built on this template starts with the "db"
  // segment.
  static constexpr vorl::query::DefaultSet kDefaults = vorl::query::DefaultSet::Local;
  // Holds because segments() never looks at the key. FieldKeyTraits has no such member, as its
  // keys' segments change with their fields.
  static constexpr bool kConstant = true;
  static constexpr std::string_view kTypeName = TypeName;
  // The trailing decltype makes data_debug drop out of overload resolution when no
  // value_debug_text fits D, so a caller can test for it. With a plain std::string return type the
  // same case would be a hard error inside the body.
  template <class D>
  static auto data_debug(const D& data) -> decltype(value_debug_text(data)) {
    return value_debug_text(data);
  }
};

// A key with fields: its segments are its own.
template <class K, const std::string_view& TypeName, vorl::query::DefaultSet Defaults>
struct FieldKeyTraits {
  static std::string debug(const K& key) { return records::debug_text(key); }
  // Comes from the specialization, because keys with fields are found on both sides:
  // SeriesStateKey passes Local, SeriesKey passes Network.
  static constexpr vorl::query::DefaultSet kDefaults = Defaults;
  static constexpr std::string_view kTypeName = TypeName;
  template <class D>
  static auto data_debug(const D& data) -> decltype(value_debug_text(data)) {
    return value_debug_text(data);
  }
};

// These constants are template arguments taken by reference, so they need static storage. Being
// inline, each is one object across all translation units; otherwise DbUnitKeyTraits<...,
// kHistory, ...> would be a different type in each of them.
inline constexpr std::string_view kHistory = "history";
inline constexpr std::string_view kLibrary = "library";
inline constexpr std::string_view kRhythms = "rhythms";
inline constexpr std::string_view kShelves = "shelves";
inline constexpr std::string_view kUpdates = "updates";
// One word of its own and not a third segment after "updates", so ("db", "updates") is no
// segment-wise prefix of this key.
inline constexpr std::string_view kUnseenUpdates = "updates-unseen";
inline constexpr std::string_view kBookmarks = "bookmarks";
inline constexpr std::string_view kDownloads = "downloads";
inline constexpr std::string_view kDuplicates = "duplicates";
inline constexpr std::string_view kStats = "stats";

// Written by hand and not derived from the types, so a renamed or added key needs its text changed
// here as well. The namespace named is the one the using-declarations above bring the keys into.
inline constexpr std::string_view kHistoryName = "velpra::ui::data::HistoryKey";
inline constexpr std::string_view kLibraryName = "velpra::ui::data::LibraryKey";
inline constexpr std::string_view kRhythmsName = "velpra::ui::data::RhythmsKey";
inline constexpr std::string_view kShelvesName = "velpra::ui::data::ShelvesKey";
inline constexpr std::string_view kUpdatesName = "velpra::ui::data::UpdatesKey";
inline constexpr std::string_view kUnseenUpdatesName = "velpra::ui::data::UnseenUpdatesKey";
inline constexpr std::string_view kBookmarksName = "velpra::ui::data::BookmarksKey";
inline constexpr std::string_view kDownloadsName = "velpra::ui::data::DownloadsKey";
inline constexpr std::string_view kDuplicatesName = "velpra::ui::data::DuplicatesKey";
inline constexpr std::string_view kStatsName = "velpra::ui::data::StatsKey";
inline constexpr std::string_view kSeriesStateName = "velpra::ui::data::SeriesStateKey";
inline constexpr std::string_view kLinkedName = "velpra::ui::data::LinkedKey";
inline constexpr std::string_view kSeriesName = "velpra::ui::data::SeriesKey";
inline constexpr std::string_view kPagesName = "velpra::ui::data::PagesKey";
inline constexpr std::string_view kSearchName = "velpra::ui::data::SearchKey";

}  // namespace detail

// The cache keys of the keys with fields: their fixed words, then a shared copy of each text field
// in declaration order (a search's adult flag as the number 0 or 1). The key is left as it was.
inline vorl::query::KeySegments series_state_cache_key(const records::SeriesStateKey& key) {
  using vorl::query::KeySegment;
  // The leading "db" keeps this apart from series_cache_key, which has the same word and fields:
  // source "mangadex" and manga "x" give ("db", "series", "mangadex", "x") here and ("series",
  // "mangadex", "x") there.
  return {KeySegment::fixed(records::kDbSegment), KeySegment::fixed("series"),
          KeySegment::shared(key.source), KeySegment::shared(key.manga)};
}
inline vorl::query::KeySegments linked_cache_key(const records::LinkedKey& key) {
  using vorl::query::KeySegment;
  // The fields are those of the series state key, so only the second word tells the two apart.
  return {KeySegment::fixed(records::kDbSegment), KeySegment::fixed("linked"),
          KeySegment::shared(key.source), KeySegment::shared(key.manga)};
}
inline vorl::query::KeySegments series_cache_key(const records::SeriesKey& key) {
  using vorl::query::KeySegment;
  // The source is part of the key because a manga id belongs to its source; the same id at two
  // sources must give two keys.
  return {KeySegment::fixed("series"), KeySegment::shared(key.source),
          KeySegment::shared(key.manga)};
}
inline vorl::query::KeySegments pages_cache_key(const records::PagesKey& key) {
  using vorl::query::KeySegment;
  // All four fields count: the same chapter from two groups has two keys, and so two sets of
  // pages.
  return {KeySegment::fixed("pages"), KeySegment::shared(key.source), KeySegment::shared(key.manga),
          KeySegment::shared(key.chapter), KeySegment::shared(key.group)};
}
inline vorl::query::KeySegments search_cache_key(const records::SearchKey& key) {
  using vorl::query::KeySegment;
  // The query is taken letter for letter, with no trimming or case folding here, so "One" and
  // "one" are different keys. With the adult flag on, provider "p" and query "one" give ("search",
  // "p", "one", 1); switching it off changes the last segment to 0.
  return {KeySegment::fixed("search"), KeySegment::shared(key.provider),
          KeySegment::shared(key.query), KeySegment::unsigned_integer(key.adult ? 1 : 0)};
}

}  // namespace velpra::ui::data

namespace vorl::query {

namespace app_keys = velpra::ui::data::detail;

// A specialization must be declared before anything instantiates KeyTraits for its key, so code
// that queries with these keys needs this header included ahead of that use. The body is empty
// because the base supplies every member.
template <>
struct KeyTraits<velpra::records::HistoryKey>
    : app_keys::DbUnitKeyTraits<velpra::records::HistoryKey, app_keys::kHistory,
                                app_keys::kHistoryName> {};
template <>
struct KeyTraits<velpra::records::LibraryKey>
    : app_keys::DbUnitKeyTraits<velpra::records::LibraryKey, app_keys::kLibrary,
                                app_keys::kLibraryName> {};
template <>
struct KeyTraits<velpra::records::RhythmsKey>
    : app_keys::DbUnitKeyTraits<velpra::records::RhythmsKey, app_keys::kRhythms,
                                app_keys::kRhythmsName> {};
template <>
struct KeyTraits<velpra::records::ShelvesKey>
    : app_keys::DbUnitKeyTraits<velpra::records::ShelvesKey, app_keys::kShelves,
                                app_keys::kShelvesName> {};
template <>
struct KeyTraits<velpra::records::UpdatesKey>
    : app_keys::DbUnitKeyTraits<velpra::records::UpdatesKey, app_keys::kUpdates,
                                app_keys::kUpdatesName> {};
template <>
struct KeyTraits<velpra::records::UnseenUpdatesKey>
    : app_keys::DbUnitKeyTraits<velpra::records::UnseenUpdatesKey, app_keys::kUnseenUpdates,
                                app_keys::kUnseenUpdatesName> {};
template <>
struct KeyTraits<velpra::records::BookmarksKey>
    : app_keys::DbUnitKeyTraits<velpra::records::BookmarksKey, app_keys::kBookmarks,
                                app_keys::kBookmarksName> {};
template <>
struct KeyTraits<velpra::records::DownloadsKey>
    : app_keys::DbUnitKeyTraits<velpra::records::DownloadsKey, app_keys::kDownloads,
                                app_keys::kDownloadsName> {};
template <>
struct KeyTraits<velpra::records::DuplicatesKey>
    : app_keys::DbUnitKeyTraits<velpra::records::DuplicatesKey, app_keys::kDuplicates,
                                app_keys::kDuplicatesName> {};
template <>
struct KeyTraits<velpra::records::StatsKey>
    : app_keys::DbUnitKeyTraits<velpra::records::StatsKey, app_keys::kStats, app_keys::kStatsName> {
};

// The base has no segments(), so this specialization and the four after it each add one.
template <>
struct KeyTraits<velpra::records::SeriesStateKey>
    : app_keys::FieldKeyTraits<velpra::records::SeriesStateKey, app_keys::kSeriesStateName,
                               DefaultSet::Local> {
  static KeySegments segments(const velpra::records::SeriesStateKey& key) {
    return velpra::ui::data::series_state_cache_key(key);
  }
};
template <>
struct KeyTraits<velpra::records::LinkedKey>
    : app_keys::FieldKeyTraits<velpra::records::LinkedKey, app_keys::kLinkedName,
                               DefaultSet::Local> {
  static KeySegments segments(const velpra::records::LinkedKey& key) {
    return velpra::ui::data::linked_cache_key(key);
  }
};
// The first key here that does not start with "db", and accordingly the first to name the network
// defaults; the first segment and the default set have to be kept in step by hand.
template <>
struct KeyTraits<velpra::records::SeriesKey>
    : app_keys::FieldKeyTraits<velpra::records::SeriesKey, app_keys::kSeriesName,
                               DefaultSet::Network> {
  static KeySegments segments(const velpra::records::SeriesKey& key) {
    return velpra::ui::data::series_cache_key(key);
  }
};
template <>
struct KeyTraits<velpra::records::PagesKey>
    : app_keys::FieldKeyTraits<velpra::records::PagesKey, app_keys::kPagesName,
                               DefaultSet::Network> {
  static KeySegments segments(const velpra::records::PagesKey& key) {
    return velpra::ui::data::pages_cache_key(key);
  }
};
template <>
struct KeyTraits<velpra::records::SearchKey>
    : app_keys::FieldKeyTraits<velpra::records::SearchKey, app_keys::kSearchName,
                               DefaultSet::Network> {
  static KeySegments segments(const velpra::records::SearchKey& key) {
    return velpra::ui::data::search_cache_key(key);
  }
};

}  // namespace vorl::query
