#include "src/storage/grouped_writes.h"

#include <algorithm>
#include <utility>

namespace velpra::storage {

std::expected<void, StorageError> write_in_groups(LibraryDatabase& db, std::size_t count,
                                                  const WriteGroups& groups,
                                                  const GroupedWrite& write) {
  using Clock = std::chrono::steady_clock;
  const bool per_item = groups.on_failure == GroupFailure::UndoItem;
  std::optional<StorageError> failed;
  std::size_t next = 0;
  std::size_t prepared = 0;  // with `prepare`: the end of the items handed out
  Clock::duration last_item{}, last_commit{};
  while (next < count && !failed) {
    if (groups.prepare) {
      const std::size_t end = std::min(count, next + std::max<std::size_t>(groups.items, 1));
      if (end > prepared) {
        groups.prepare(std::max(prepared, next), end);
        prepared = end;
      }
    }
    const std::size_t group_end = groups.prepare ? prepared : count;
    Clock::time_point worked{};
    auto group = db.with_connection([&](Connection& c) -> std::expected<void, StorageError> {
      const Clock::time_point locked = groups.held ? groups.clock() : Clock::time_point{};
      auto done = transaction(c, [&]() -> std::expected<void, StorageError> {
        const Clock::time_point started = groups.clock();
        Clock::time_point item_began = started;
        worked = started;
        for (std::size_t written = 0; next < group_end;) {
          const std::size_t item = next++;
          if (per_item) {
            if (auto begun = c.execute_batch("SAVEPOINT grouped_item"); !begun) return begun;
          }
          auto wrote = write(c, item);
          if (!wrote) {
            if (!per_item) return std::unexpected(std::move(wrote.error()));
            failed = std::move(wrote.error());
            return c.execute_batch("ROLLBACK TO grouped_item; RELEASE grouped_item");
          }
          if (per_item) {
            if (auto kept = c.execute_batch("RELEASE grouped_item"); !kept) return kept;
          }
          if (!*wrote) continue;
          ++written;
          if (groups.time) {
            worked = groups.clock();
            last_item = worked - std::exchange(item_began, worked);
          }
          if (written >= groups.items) break;
          if (groups.time && worked - started + last_item + last_commit >= *groups.time) break;
        }
        return {};
      });
      if (done && groups.time) last_commit = groups.clock() - worked;
      if (groups.held) groups.held(groups.clock() - locked);
      return done;
    });
    if (!group) return std::unexpected(failed ? std::move(*failed) : std::move(group.error()));
  }
  if (failed) return std::unexpected(std::move(*failed));
  return {};
}

}  // namespace velpra::storage
