#pragma once
// The request record of a file dialog, with its modes and default title.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui-library/components/files/places.h"

namespace vorl::components {

class FileSystem;

enum class DialogBackend : std::uint8_t { System = 0, InApp = 1, Auto = 2 };

struct FileBrowserOptions {
  std::vector<std::string> filters;  // comma-separated items: ".ext" or a MIME type
  std::optional<std::filesystem::path> start_dir;
  std::optional<std::vector<Place>> places;  // absent: the default places
  std::optional<std::string> confirm_label;
  std::optional<std::string> title;
  std::optional<std::string> file_name;  // present: save mode, with the suggested name
  std::shared_ptr<FileSystem> fs;        // null: the app's file system
  bool files = false;
  bool directories = false;
  bool multiple = false;
  bool show_hidden = false;
  bool preview = false;
  DialogBackend backend = DialogBackend::Auto;
};

// App-wide preference for the in-app dialog under `Auto`. Nothing sets it.
struct InAppDialogPreference {
  bool value = false;
};

bool is_save_mode(const FileBrowserOptions& options);
bool is_folder_mode(const FileBrowserOptions& options);  // not save, folders only
bool is_file_mode(const FileBrowserOptions& options);    // everything else

// `title` when set, else the mode's own ("Save as", "Select folders", "Open a file", ...).
std::string dialog_title(const FileBrowserOptions& options);

}  // namespace vorl::components
