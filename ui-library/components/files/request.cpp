#include "ui-library/components/files/request.h"

namespace vorl::components {

bool is_save_mode(const FileBrowserOptions& options) { return options.file_name.has_value(); }

bool is_folder_mode(const FileBrowserOptions& options) {
  return !is_save_mode(options) && options.directories && !options.files;
}

bool is_file_mode(const FileBrowserOptions& options) {
  return !is_save_mode(options) && !is_folder_mode(options);
}

std::string dialog_title(const FileBrowserOptions& options) {
  if (options.title) return *options.title;
  if (is_save_mode(options)) return "Save as";
  if (is_folder_mode(options)) return options.multiple ? "Select folders" : "Select a folder";
  return options.multiple ? "Open files" : "Open a file";
}

}  // namespace vorl::components
