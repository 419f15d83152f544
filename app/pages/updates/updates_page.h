#pragma once
// Building the updates page's state, on the UI thread during the page's construction: the
// updates and rhythms queries, the clear write, and the marking of the unseen updates seen,
// synchronously under the database lock, before the observers bind. When something was unseen
// the "db" queries are invalidated, so an updates list cached from an earlier visit is stale when
// its observer binds and is fetched again.

#include <optional>
#include <string>

#include "app/pages/updates/updates.h"
#include "framework/app/app.h"
#include "src/storage/database.h"

namespace velpra::ui::pages::updates {

inline constexpr std::string_view kMarkSeenFailed = "could not mark updates seen";
// The title of the toast of a clear that failed.
inline constexpr std::string_view kClearFailed = "Couldn't clear the updates";

// What marking the unseen updates seen did: whether anything was unseen, and the storage error's
// text when the count or the marking failed (a failed count marks and invalidates nothing).
struct SeenMarking {
  bool had_unseen = false;
  std::optional<std::string> error;
};

// Counts the unseen updates of library series whose chapter is unread and, when there are any,
// marks every unseen update seen. Takes the database lock per statement.
SeenMarking mark_unseen_updates_seen(storage::LibraryDatabase& db);

// Builds the page's state inside the entity its caller reserved.
Updates new_updates_page(fw::Context<Updates>& cx);

}  // namespace velpra::ui::pages::updates
