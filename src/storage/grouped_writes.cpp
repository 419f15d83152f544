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
  // With `weight`: what the last written item and the last committed group weighed.
  double last_item_weight = 1, last_group_weight = 1;
  const auto weight_of = [&](std::size_t i) {
    return groups.weight ? std::max(groups.weight(i), 1e-3) : 1.0;
  };
  // A duration scaled by the ratio of two weights.
  const auto scaled = [](Clock::duration d, double to, double from) {
    return std::chrono::duration_cast<Clock::duration>(d * (to / from));
  };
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
      double group_weight = 0;
      auto done = transaction(c, [&]() -> std::expected<void, StorageError> {
        const Clock::time_point started = groups.clock();
        Clock::time_point item_began = started;
        worked = started;
        // Whether the next item and then the commit would take the lock past the group's time,
        // forecast from the last item's and the last commit's times.
        const auto full = [&] {
          if (next >= group_end) return false;
          const double coming = weight_of(next);
          const Clock::duration commit =
              groups.weight ? scaled(last_commit, group_weight + coming, last_group_weight)
                            : last_commit;
          return worked - started + scaled(last_item, coming, last_item_weight) + commit >=
                 *groups.time;
        };
        for (std::size_t written = 0; next < group_end;) {
          const std::size_t item = next++;
          const double item_weight = weight_of(item);  // asked before the write uses the item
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
          if (!*wrote) {
            // A left-out item costs next to nothing; a heavy one may come after it.
            if (groups.weight && groups.time && written > 0 && full()) break;
            continue;
          }
          ++written;
          group_weight += item_weight;
          if (groups.time) {
            worked = groups.clock();
            last_item = worked - std::exchange(item_began, worked);
            last_item_weight = item_weight;
          }
          if (written >= groups.items) break;
          if (groups.time && full()) break;
        }
        return {};
      });
      if (done && groups.time) {
        last_commit = groups.clock() - worked;
        last_group_weight = std::max(group_weight, 1e-3);
      }
      if (groups.held) groups.held(groups.clock() - locked);
      return done;
    });
    if (!group) return std::unexpected(failed ? std::move(*failed) : std::move(group.error()));
  }
  if (failed) return std::unexpected(std::move(*failed));
  return {};
}

}  // namespace velpra::storage
