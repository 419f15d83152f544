#pragma once
// The settings page's actions behind its buttons: back up to a chosen file, restore a chosen
// backup, measure and clear the image cache, choose, reset, open and fill the download folder,
// and open the app's folders with the system. Each reaches the page through a weak handle and
// reports with a toast. UI thread only.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/pages/settings/settings.h"
#include "framework/async/task.h"
#include "ui-library/components/files/request.h"

namespace velpra::ui::pages::settings {

void back_up_to_file(Settings& page, fw::Window& window, fw::Context<Settings>& cx);
void restore_from_file(Settings& page, fw::Window& window, fw::Context<Settings>& cx);

// Measures the image cache in the background and stores the result on the page.
void refresh_image_cache_size(const fw::WeakEntity<Settings>& page, fw::App& app);
void clear_image_cache(Settings& page, fw::Context<Settings>& cx);
// The page's first work when the route opens it: the image cache's measurement.
inline void settings_page_task(const fw::WeakEntity<Settings>& page, fw::App& app) {
  refresh_image_cache_size(page, app);
}

void choose_download_folder(Settings& page, fw::Window& window, fw::Context<Settings>& cx);
void use_default_download_folder(fw::App& app);
void move_downloads_here(Settings& page, fw::Context<Settings>& cx);

// Logs `log_text` with the error as a warning and shows the error toast `title` with the error
// as its description.
void report_failure(fw::App& app, std::string_view log_text, std::string title,
                    const std::string& error);

// Creates the folder with its parents and opens it with the system through the app's URL
// opener as a file URL; a folder that cannot be made opens nothing. The error says why nothing
// opened.
std::expected<void, std::string> open_folder_with_system(const std::filesystem::path& folder,
                                                         fw::App& app);
void open_download_folder(const std::string& folder, fw::App& app);
void open_backups_folder(fw::App& app);
void open_logs_folder(fw::App& app);

}  // namespace velpra::ui::pages::settings
