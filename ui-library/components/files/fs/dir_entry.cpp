/*
 * Builds the error records that file-system operations return, each with its kind and a finished
 * display text. Only `os_error` carries a system error number; the others set it to 0.
 */
#include "ui-library/components/files/fs/dir_entry.h"

#include <fmt/format.h>

#include <cstring>

#include "ui-library/components/files/fs/paths.h"

namespace vorl::components {

FsError os_error(int code) {
  // strerrordesc_np is the thread-safe form: jobs run on several threads.
  const char* text = ::strerrordesc_np(code);
  // The description is null for a number the C library does not know, which then reads "Unknown
  // error (os error N)".
  return {FsErrorKind::Os,
          fmt::format("{} (os error {})", text != nullptr ? text : "Unknown error", code), code};
}

FsError already_exists(const std::filesystem::path& path) {
  return {FsErrorKind::AlreadyExists, fmt::format("{} already exists", path_display_text(path)), 0};
}

FsError does_not_exist(const std::filesystem::path& path) {
  return {FsErrorKind::NotFound, fmt::format("{} does not exist", path_display_text(path)), 0};
}

FsError invalid_input(std::string message) {
  return {FsErrorKind::InvalidInput, std::move(message), 0};
}

FsError other_error(std::string message) { return {FsErrorKind::Other, std::move(message), 0}; }

}  // namespace vorl::components
