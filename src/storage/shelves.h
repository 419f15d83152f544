#pragma once
// Shelves: named, user-ordered groups of library series (shelves), a series on any number of
// them (shelf_series). Names are unique, compared byte for byte (case counts) and stored trimmed
// of white space; the shelf order is ascending position, then id. A membership stays when its
// series leaves the library; only the counts pass over it.

#include <cstdint>
#include <expected>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/records/ids.h"
#include "src/records/library_records.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// Each shelf id with the series on it, in id order and series key order.
using ShelfMembers = std::map<std::int64_t, std::set<records::SeriesRef>>;

// Creates the shelf at the end of the order and gives its id; a name that exists already gives
// that shelf's id and changes nothing. Callers refuse empty names.
std::expected<std::int64_t, StorageError> create_shelf(LibraryDatabase& db, std::string_view name);
// The same under the caller's lock and inside its transaction.
std::expected<std::int64_t, StorageError> create_shelf(Connection& connection,
                                                       std::string_view name);

// Renames the shelf (the name trimmed). A name another shelf bears fails with Sql and changes
// nothing; an id of no shelf changes nothing.
std::expected<void, StorageError> rename_shelf(LibraryDatabase& db, std::int64_t shelf_id,
                                               std::string_view name);

// Deletes the shelf's memberships, then the shelf (two statements, no transaction); the series
// stay in the library.
std::expected<void, StorageError> delete_shelf(LibraryDatabase& db, std::int64_t shelf_id);

// Puts the series on the shelf (those already there stay as they are) or takes them off
// (those not there are passed over), in one transaction.
std::expected<void, StorageError> set_series_shelves(LibraryDatabase& db, std::int64_t shelf_id,
                                                     std::span<const records::SeriesRef> series,
                                                     bool add);
// The same under the caller's lock and inside its transaction.
std::expected<void, StorageError> set_series_shelves(Connection& connection, std::int64_t shelf_id,
                                                     std::span<const records::SeriesRef> series,
                                                     bool add);

// Every shelf in shelf order with the number of its series that are in the library (0 for a
// shelf whose series all left it).
std::expected<std::vector<records::Shelf>, StorageError> list_shelves_with_counts(
    LibraryDatabase& db);

// Every membership.
std::expected<ShelfMembers, StorageError> list_shelf_members(LibraryDatabase& db);

// The shelf names in shelf order, for the own sync's shelf-list document.
std::expected<std::vector<std::string>, StorageError> list_shelf_names(LibraryDatabase& db);

// Makes the shelves exactly the given names (a repeated name once, at its last place), with
// positions 1 to n in the given order, in one transaction: a shelf of a given name keeps its id
// and memberships, one whose name is not given goes with its memberships, a missing one is
// created empty.
std::expected<void, StorageError> replace_shelves(LibraryDatabase& db,
                                                  std::span<const std::string> names);

// Creates a shelf of exactly this name at the end of the order unless one exists. Runs under
// the caller's lock.
std::expected<void, StorageError> ensure_shelf(Connection& connection, std::string_view name);

// Deletes a shelf's memberships, then the shelf. Runs under the caller's lock and inside its
// transaction.
std::expected<void, StorageError> delete_shelf(Connection& connection, std::int64_t shelf_id);

}  // namespace velpra::storage
