#pragma once
// What the desktop shares with the program: comic archives are added to the library, a link opens
// its series or chapter, anything else is refused with a toast. UI thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/links/chapter_link.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "ui-library/router/location.h"
#include "ui-library/router/router.h"
#include "ui-library/use/share_target.h"

namespace velpra::ui::notify {

inline constexpr std::string_view kSharedLinkErrorTitle = "The shared link can't be opened";
inline constexpr std::string_view kArchivesOnlyTitle = "Velpra opens CBZ and ZIP archives";
inline constexpr std::string_view kArchivesOnlyText =
    "Share a comic archive, or a link to a series.";

// The window a share is for, as the share handler uses it.
struct ShareWindow {
  std::function<void(std::vector<std::filesystem::path>, fw::App&)> import_archives;
  std::function<void(const vorl::router::Location&, fw::App&)> open;
  // The reader route of a MangaDex chapter, looked up by its id.
  std::function<fw::Task<links::LinkRoute>(std::string chapter_id, fw::App&)> resolve_chapter;
};

// The window of `router`: archives go to the local import, routes to the router, chapters are
// looked up through MangaDex.
ShareWindow router_share_window(std::weak_ptr<vorl::router::RouterState> router);

// Archives ("cbz", "zip" in any case) are imported in share order and the rest ignored; other
// files alone give the "Velpra opens CBZ and ZIP archives" toast; else the shared link (or the
// text) is read as a pasted link with the current adult-content setting and opened.
void handle_received_share(const vorl::use::ReceivedShare& share, const ShareWindow& window,
                           fw::App& app);

// Awaits the lookup of a MangaDex chapter and opens its route, or shows why it cannot.
fw::Task<void> open_shared_chapter_link(fw::AsyncApp cx, ShareWindow window,
                                        fw::Task<links::LinkRoute> resolving);

// The error toast "The shared link can't be opened" with `message`.
void show_shared_link_error(std::string message, fw::App& app);

}  // namespace velpra::ui::notify
