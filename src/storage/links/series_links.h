#pragma once
// Copies of one series on several sources, linked into a title (series_links). What is read on
// one copy counts on all, the title shows once in the history, and it opens on its preferred
// copy. Every change of the table goes through here.
//
// A title is the set of rows that share a title id; a new title takes one more than the
// largest id. A linked title has at least two members and, once linked, exactly one preferred
// member. Members are always taken preferred first, then by source id, then by manga id.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/records/manga.h"
#include "src/records/manifest.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

struct TitleMember {
  records::SeriesRef key;
  bool preferred = false;
  friend bool operator==(const TitleMember&, const TitleMember&) = default;
};

// The title a series belongs to, or none. Runs under the caller's lock.
std::expected<std::optional<std::int64_t>, StorageError> title_id_of(
    Connection& connection, const records::SeriesRef& series);

// The members of a title in member order. Runs under the caller's lock.
std::expected<std::vector<TitleMember>, StorageError> title_members(Connection& connection,
                                                                    std::int64_t title_id);

// Every copy of the series' title in member order, the series among them; the series alone
// when it is not linked.
std::expected<std::vector<records::SeriesRef>, StorageError> linked_keys(
    Connection& connection, const records::SeriesRef& series);
std::expected<std::vector<records::SeriesRef>, StorageError> linked_keys(
    LibraryDatabase& db, const records::SeriesRef& series);

// Links two series into one title: two unlinked series make a new title with the first
// preferred; a series joins the other's title as not preferred; members of two titles merge
// into the first one's title, which keeps its preferred copy. The links are one transaction;
// afterwards, under the lock taken again, each series' record is stored with its link row
// (another operation may see the new rows without their records in between). Equal keys
// change nothing.
std::expected<void, StorageError> link_series(LibraryDatabase& db, const records::Manga& first,
                                              const records::Manga& second);

// Removes a series from its title. A title left with one member is dissolved; when the
// preferred member leaves and two or more remain, the first remaining one becomes preferred.
// One transaction; a series that is not linked changes nothing.
std::expected<void, StorageError> unlink_series(LibraryDatabase& db,
                                                const records::SeriesRef& series);

// Makes the series the only preferred member of its title; nothing for a series not linked.
std::expected<void, StorageError> set_preferred_copy(LibraryDatabase& db,
                                                     const records::SeriesRef& series);

// Every copy of the series' title in member order with its stored record (absent when none is
// stored); empty for a series that is not linked.
std::expected<std::vector<records::LinkedSeries>, StorageError> list_linked_series(
    LibraryDatabase& db, const records::SeriesRef& series);

// The series' stored record: from its stored manifest, else from its history row, its library
// row or its link row, in that order; stored JSON that does not read passes on to the next.
std::expected<std::optional<records::Manga>, StorageError> find_stored_manga(
    Connection& connection, const records::SeriesRef& series);
std::expected<std::optional<records::Manga>, StorageError> find_stored_manga(
    LibraryDatabase& db, const records::SeriesRef& series);

// The series' stored manifest; none when there is none or its JSON does not read. Runs under
// the caller's lock.
std::expected<std::optional<records::ParsedManifest>, StorageError> load_stored_manifest(
    Connection& connection, const records::SeriesRef& series);

}  // namespace velpra::storage
