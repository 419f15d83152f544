#pragma once
// The paste-a-link form of the home and explore pages: reads the box with `parse_pasted_link`
// and opens the series or the reader in the window's router; a bare MangaDex chapter is looked
// up first in a task that holds only a weak handle; a second lookup may start while one runs,
// and each applies its own result when it ends. UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/links/chapter_link.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/element/element.h"
#include "ui-library/components/input/state.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::home {

inline constexpr std::string_view kLinkPlaceholder = "Paste a MangaDex, Cubari or gist link";
inline constexpr std::string_view kLinkErrorTitle = "Could not open the link";

// Asks for the reader route of a MangaDex chapter id.
using LinkLookup = std::function<fw::Task<links::LinkRoute>(std::string chapter_id, fw::App&)>;

struct LinkOpener {
  std::optional<std::string> error;
  std::weak_ptr<vorl::router::RouterState> router;
  fw::Entity<vorl::components::InputState> input;
  bool busy = false;
  LinkLookup lookup;

  fw::AnyElement render(fw::Window& window, fw::Context<LinkOpener>& cx);
};

// An opener with an empty box, no error, not busy, looking chapters up through the app's
// services (or `lookup` when given).
fw::Entity<LinkOpener> new_link_input(std::weak_ptr<vorl::router::RouterState> router,
                                      fw::App& app, LinkLookup lookup = {});

// Opens what the box holds (see the header comment).
void open_link(const fw::Entity<LinkOpener>& opener, fw::App& app);

}  // namespace velpra::ui::pages::home
