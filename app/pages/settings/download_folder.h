#pragma once
// The "Downloads and new chapters" section: where downloads go (choose, open, back to the
// default, move finished downloads that lie elsewhere) and the options of the new-chapter checker
// and the download queue; the check a new folder passes before it is stored; and the hand-over
// of the stored folder to the downloads manager. UI thread only.

#include <filesystem>
#include <optional>
#include <vector>

#include "app/pages/settings/settings.h"
#include "src/records/library_records.h"

namespace velpra::ui::pages::settings {

fw::AnyElement render_settings_download_folder(Settings& page, fw::Window& window,
                                               fw::Context<Settings>& cx);

// Checks a chosen folder (none: back to the default, unchecked); a refusal is a warning toast
// "That folder can't hold downloads" with the reason, otherwise the folder is stored in
// "download-prefs" and handed to the downloads manager.
void validate_folder_path(const std::optional<std::filesystem::path>& folder, fw::App& app);

// Hands the stored folder to the downloads manager (at launch and after a change); a folder it
// refuses is logged as "the download folder was not usable". Nothing without networking.
void apply_download_folder(fw::App& app);
inline void install_download_folder(fw::App& app) { apply_download_folder(app); }

// The finished downloads of the page's list that lie outside the current download folder; none
// without networking or before the list arrived.
std::vector<records::DownloadRecord> downloads_in_other_folders(const Settings& page,
                                                                fw::App& app);

// The position of a stored notification choice in the select, and back (4 positions).
std::size_t notify_for_position(velpra::settings::NotifyFor value);
std::optional<velpra::settings::NotifyFor> notify_for_at(std::uint64_t position);

}  // namespace velpra::ui::pages::settings
