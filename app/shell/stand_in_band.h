#pragma once
// The alert across the top of the main column, on every page, while the library is the empty
// in-memory stand-in for a database file that could not be opened: it names the file and the
// error and says that nothing of this run is kept. Nothing at all otherwise. UI thread only.

#include <string>

#include "app/start/library_stand_in.h"
#include "framework/element/element.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace velpra::ui::shell {

// The alert's title and description for `stand_in`.
struct StandInText {
  std::string title;
  std::string description;
};
StandInText stand_in_text(const start::LibraryStandIn& stand_in);

// The band, or an empty element while the library is the database file.
fw::AnyElement render_stand_in_band(fw::Window& window, fw::App& app);

}  // namespace velpra::ui::shell
