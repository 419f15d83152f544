/*
 * Finds the backups folder next to the app's local folder, makes sure it exists and hands its file
 * URL to the router to open; a failed step is logged and ends the call.
 */
#include "app/widgets/backups_folder.h"

#include <system_error>

#include "app/start/services.h"
#include "base/url/file_url.h"
#include "framework/log/log.h"
#include "ui-library/router/links.h"

namespace velpra::ui::widgets {

std::filesystem::path backups_folder(fw::App& app) {
  // "local" sits in the data folder itself.
  return start::app_services(app).local_folder.parent_path() / "backups";
}

void open_backups_folder(fw::App& app) {
  const std::filesystem::path folder = backups_folder(app);
  std::error_code error;
  // This returns false for a folder that already exists, so the result is read from the error code
  // instead.
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    fw::log::warn("velpra::backups", "could not create the backups folder error={}",
                  error.message());
    return;
  }
  const auto url = url::file_url_from_path(folder.string());
  if (!url) {
    fw::log::warn("velpra::backups", "the backups folder has no file address");
    return;
  }
  vorl::router::open_external_url(url->href(), app);
}

}  // namespace velpra::ui::widgets
