#pragma once
// Opening the explore page on a search from elsewhere (the welcome panel, the settings page).

#include <string_view>

namespace fw {
class App;
}
namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::explore {

// Pushes "/explore" with "q" = the trimmed text; a blank text opens the page without "q" (a
// caller for whom a blank means nothing checks first). False when the router did not move.
bool open_explore_with_search(vorl::router::RouterState& router, std::string_view text,
                              fw::App& app);

}  // namespace velpra::ui::pages::explore
