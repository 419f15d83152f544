#pragma once
// Many items written in groups of short transactions (the download queue's rows): a commit for each
// item would cost most of the time, one transaction for all would keep the library lock, and with
// it the UI's reads, for seconds. A group ends after a number of written items, or before the next
// item and the commit would take the lock past a span of time: the last item's and the last
// commit's times stand for the next ones, in proportion to the items' weights when those are given.
// The lock is free between groups. Any thread but the UI's.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>

#include "src/storage/database.h"
#include "src/storage/error.h"
#include "src/storage/sql.h"

namespace velpra::storage {

// What a failing item leaves: nothing of its group, or only nothing of itself (each item then
// runs in a savepoint of its own, and the items before it in the group are kept).
enum class GroupFailure : std::uint8_t { UndoGroup, UndoItem };

struct WriteGroups {
  std::size_t items = 64;
  // The longest the lock is meant to be held for one group; none: groups end by their item count
  // alone. Half of the 8 ms a UI read may wait, since a busy machine stretches a group past its
  // forecast.
  std::optional<std::chrono::nanoseconds> time = std::chrono::milliseconds(4);
  GroupFailure on_failure = GroupFailure::UndoGroup;
  std::function<std::chrono::steady_clock::time_point()> clock = [] {
    return std::chrono::steady_clock::now();
  };
  // Told, after each group, how long it held the lock (on the clock above); none: not told.
  std::function<void(std::chrono::steady_clock::duration)> held;
  // Called before each group, outside the lock, with the items [first, end) the group may write
  // that were not handed to it before, so that work without the database is not done while the
  // lock is held. With it, a group never goes past the last item handed out.
  std::function<void(std::size_t first, std::size_t end)> prepare;
  // How much writing item i takes beside the others (the rows it writes), asked once `prepare`
  // has had it and before it is written: the next item's time and the commit's are then
  // forecast per unit of it, so that a group ends before an item far larger than the last one.
  // None: all items weigh the same.
  std::function<double(std::size_t)> weight;
};

// Writes one item inside the group's transaction: true when it wrote (it counts toward the
// group's items), false when it left the item out.
using GroupedWrite = std::function<std::expected<bool, StorageError>(Connection&, std::size_t)>;

// Runs write(connection, i) for i from 0 to count − 1 in groups. The first failure ends it all:
// the groups committed before stay, and so do the items before it in its group with UndoItem.
std::expected<void, StorageError> write_in_groups(LibraryDatabase& db, std::size_t count,
                                                  const WriteGroups& groups,
                                                  const GroupedWrite& write);

}  // namespace velpra::storage
