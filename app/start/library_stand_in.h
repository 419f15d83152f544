#pragma once
// When the library database file cannot be opened, the run goes on with an empty in-memory
// library in its place, and nothing of it is kept. What knows of that: the shell's band says so
// on every page, and the weekly backup writes no backup of the empty stand-in (nor deletes a
// good one to make room). Set once at launch, for the whole run. UI thread.

#include <filesystem>
#include <optional>
#include <string>

namespace fw {
class App;
}

namespace velpra::ui::start {

struct LibraryStandIn {
  // The database file that could not be opened; none without a data folder.
  std::optional<std::filesystem::path> file;
  // Why: the opening's display text.
  std::string error;
  // Another program kept the file locked past every wait: the file may well be sound.
  bool locked = false;
};

// Marks this run's library as the in-memory stand-in.
void set_library_stand_in(fw::App& app, LibraryStandIn stand_in);

// Why this run's library is the in-memory stand-in; none when it is the database file.
const LibraryStandIn* library_stand_in(fw::App& app);

}  // namespace velpra::ui::start
