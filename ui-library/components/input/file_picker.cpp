/*
 * Stores one file picker in the app's globals, hands it out with a single warning when it is
 * missing, and reduces picked paths to names that can be shown.
 */
#include "ui-library/components/input/file_picker.h"

#include "base/text/utf8.h"
#include "framework/app/app.h"
#include "framework/log/log.h"

namespace vorl::components {
namespace {

struct InstalledFilePicker {
  FilePicker pick;
  // Never cleared, not even by a later install, so repeated lookups log at most one line per app.
  bool warned = false;
};

}  // namespace

void set_file_picker(fw::App& app, FilePicker picker) {
  app.global_or_default<InstalledFilePicker>().pick = std::move(picker);
}

const FilePicker* file_picker(fw::App& app) {
  InstalledFilePicker& installed = app.global_or_default<InstalledFilePicker>();
  if (installed.pick) return &installed.pick;
  if (!installed.warned) {
    installed.warned = true;
    fw::log::warn("vorl::input", "no file browser is available: a file input only takes focus");
  }
  return nullptr;
}

std::optional<std::string> picked_file_name(const std::filesystem::path& path) {
  // A trailing separator and "." components name the folder before them, as "/a/b/." is "/a/b".
  for (auto it = path.end(); it != path.begin();) {
    const std::filesystem::path& part = *--it;
    if (part.empty() || part == ".") continue;
    // Walking back, "/a/b/" skips its empty last part and gives "b", while "/" and "/a/.." give
    // nothing.
    if (part == ".." || part.has_root_path()) return std::nullopt;
    return velpra::text::to_valid_utf8(part.native());
  }
  return std::nullopt;
}

}  // namespace vorl::components
