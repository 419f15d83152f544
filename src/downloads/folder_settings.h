#pragma once
// What the settings page does with the download folder: check a folder the user chose before it
// is stored, hand the stored folder to the downloads manager, and find the finished downloads
// that lie outside the current folder (which it then moves one by one with
// `relocate_chapter_download`).

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "src/downloads/downloads_manager.h"
#include "src/settings/prefs.h"

namespace velpra::downloads {

// Checks, in this order, that the folder is a full path ("Choose a full path."), names an
// existing folder, links followed ("It is not a folder."), and can be written: a new empty probe
// file ".velpra-<process id>.part" (".velpra-<process id>-<8 hex digits>.part" when that name is
// taken) is made there, never following or truncating what is there, and removed ("Velpra can't
// write there: " and the system's text). Gives the first failing check's message. Blocking.
std::expected<void, std::string> check_download_folder(const std::filesystem::path& folder);

// Hands the stored folder to the manager: the empty text selects the default folder. A folder
// the manager refuses (`RelativeFolder`) leaves its folder as it was; the caller logs "the
// download folder was not usable" with the error.
std::expected<void, DownloadError> apply_download_folder(const DownloadsManager& manager,
                                                         const settings::DownloadPrefs& prefs);

// The complete downloads, in list order, that have no recorded folder or whose folder does not
// lie inside the current download folder (compared by whole path components).
std::vector<records::DownloadRecord> downloads_in_other_folders(
    const DownloadsManager& manager, const std::vector<records::DownloadRecord>& downloads);

}  // namespace velpra::downloads
