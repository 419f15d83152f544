#pragma once
// A scratch folder that is also the home of the test: HOME and XDG_DATA_HOME point inside it, so
// the Trash that tests use is a private one. Both are put back when the fixture goes.

#include <cstdlib>
#include <optional>
#include <string>

#include "ui-library/testing/scratch.h"

namespace vorl::components::testing {

class TrashScratch {
 public:
  TrashScratch() {
    save("HOME", home_);
    save("XDG_DATA_HOME", data_);
    ::setenv("HOME", (scratch_.path() / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (scratch_.path() / "home/.local/share").c_str(), 1);
    std::filesystem::create_directories(scratch_.path() / "home/.local/share");
    std::filesystem::create_directories(scratch_.path() / "work");
  }
  ~TrashScratch() {
    restore("HOME", home_);
    restore("XDG_DATA_HOME", data_);
  }
  TrashScratch(const TrashScratch&) = delete;
  TrashScratch& operator=(const TrashScratch&) = delete;

  // The folder tests put their files in.
  std::filesystem::path work() const { return scratch_.path() / "work"; }
  std::filesystem::path home_trash() const { return scratch_.path() / "home/.local/share/Trash"; }
  const std::filesystem::path& root() const { return scratch_.path(); }

 private:
  static void save(const char* name, std::optional<std::string>& into) {
    if (const char* v = std::getenv(name)) into = v;
  }
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  vorl::testing::ScratchFolder scratch_;
  std::optional<std::string> home_;
  std::optional<std::string> data_;
};

}  // namespace vorl::components::testing
