#pragma once
// The welcome panel of the home page: three first steps (a first search, how to read, a weekly
// backup) and "Done". Its choices write the reader defaults, the backup settings and
// "welcome-done" that the settings page edits too; it reads them at each render. UI thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "src/settings/reader_settings.h"
#include "ui-library/components/input/state.h"
#include "ui-library/use/signal.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::pages::welcome {

struct Welcome {
  std::weak_ptr<vorl::router::RouterState> router;
  fw::Entity<vorl::components::InputState> search;

  fw::AnyElement render(fw::Window& window, fw::Context<Welcome>& cx);
};

fw::Entity<Welcome> new_welcome(std::weak_ptr<vorl::router::RouterState> router, fw::App& app);

// The select values: "0" paged, "1" vertical, "2" webtoon; "0" right to left, "1" left to right.
std::string layout_choice_value(velpra::settings::ReaderMode mode);
std::string direction_choice_value(velpra::settings::ReadingDirection direction);
// A select value read as an unsigned decimal ("+" allowed) no greater than `max`.
std::optional<unsigned> read_choice(std::string_view value, unsigned max);

// Writes the default reader settings back with the chosen `mode` (value of "welcome-layout") or
// `direction` (value of "welcome-direction"); a value that does not read changes nothing.
void choose_layout(std::string_view value, fw::App& app);
void choose_direction(std::string_view value, fw::App& app);

// Opens "/explore" searching the trimmed text; blanks do nothing.
void welcome_search(const Welcome& welcome, fw::App& app);

}  // namespace velpra::ui::pages::welcome
