/*
 * Turns a reading state into what goes to the list server. Both builders map the library status
 * through the same table and leave dates, totals and the final body to the payload functions, so a
 * missing status means in progress for a new item and for an update.
 */
#include "src/tamsel/item_changes.h"

#include <algorithm>

namespace velpra::tamsel {

payloads::ListStatus list_status(records::LibraryStatus status) {
  switch (status) {
    case records::LibraryStatus::Reading:
      return payloads::ListStatus::InProgress;
    case records::LibraryStatus::Planned:
      return payloads::ListStatus::Backlog;
    case records::LibraryStatus::Completed:
      return payloads::ListStatus::Completed;
    case records::LibraryStatus::OnHold:
      return payloads::ListStatus::Paused;
    case records::LibraryStatus::Dropped:
      return payloads::ListStatus::Dropped;
  }
  return payloads::ListStatus::InProgress;
}

payloads::CreationBody new_item_body(std::uint64_t mal_id,
                                     std::optional<records::LibraryStatus> status,
                                     std::uint32_t progress, const payloads::DetailsFacts& details,
                                     std::string_view today) {
  const auto target = status ? list_status(*status) : payloads::ListStatus::InProgress;
  return payloads::decide_creation_body(mal_id, target, progress, details, today);
}

std::optional<payloads::UpdateBody> item_changes(const payloads::ListItem& item,
                                                 std::optional<records::LibraryStatus> status,
                                                 std::uint32_t progress, std::string_view today) {
  // Outside the library, only being ahead counts. The clamp serves this comparison alone: 30
  // chapters read against an item at 24 of 24 become 24, which is not ahead, so nothing is sent. A
  // total of 0 counts as unknown and does not clamp.
  if (!status) {
    std::uint32_t clamped = progress;
    if (item.progress_total && *item.progress_total != 0) {
      clamped = std::min(clamped, *item.progress_total);
    }
    if (clamped <= item.progress) return std::nullopt;
  }
  const auto target = status ? list_status(*status) : payloads::ListStatus::InProgress;
  // Gets the progress as read, not the clamped value above.
  return payloads::decide_update_body(item, target, progress, today);
}

}  // namespace velpra::tamsel
