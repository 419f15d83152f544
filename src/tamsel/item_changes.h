#pragma once
// What a series' reading state asks of its item on the list server: the body of a new item and
// the changes for an item already there, from the library status (none for a series read but
// not kept in the library) and the chapters read.

#include <cstdint>
#include <optional>
#include <string_view>

#include "src/payloads/list_server.h"
#include "src/records/library_status.h"

namespace velpra::tamsel {

// Reading is "in_progress", planned "backlog", completed "completed", on hold "paused", dropped
// "dropped".
payloads::ListStatus list_status(records::LibraryStatus status);

// The body of a new item. A series outside the library is treated as one being read.
payloads::CreationBody new_item_body(std::uint64_t mal_id,
                                     std::optional<records::LibraryStatus> status,
                                     std::uint32_t progress, const payloads::DetailsFacts& details,
                                     std::string_view today);

// The changes for an item on the list; none when nothing is to be sent. A series outside the
// library changes the item only when it is further ahead than the item (after the progress is
// clamped to the item's total), and then as one being read.
std::optional<payloads::UpdateBody> item_changes(const payloads::ListItem& item,
                                                 std::optional<records::LibraryStatus> status,
                                                 std::uint32_t progress, std::string_view today);

}  // namespace velpra::tamsel
