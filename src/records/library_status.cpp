/*
 * Converts the two status enumerations to and from text through two constant tables, with one row
 * for each enumerator. A status is turned into its table index to find a text, and parsing scans
 * the stored column and turns the matching index back into a status. Both directions therefore
 * rest on the rows standing in the enumerators' declaration order.
 */
#include "src/records/library_status.h"

#include <array>

namespace velpra::records {
namespace {

struct StatusTexts {
  std::string_view stored;
  std::string_view label;
  std::string_view name;
};

// OnHold has the value 3, so its texts must stay in row 3; a row moved or inserted elsewhere would
// change what the stored texts parse to.
constexpr std::array<StatusTexts, 5> kLibrary = {{
    {"reading", "Reading", "Reading"},
    {"planned", "Plan to Read", "Planned"},
    {"completed", "Completed", "Completed"},
    {"on_hold", "On Hold", "OnHold"},
    {"dropped", "Dropped", "Dropped"},
}};

constexpr std::array<StatusTexts, 5> kDownload = {{
    {"queued", "", "Queued"},
    {"downloading", "", "Downloading"},
    {"paused", "", "Paused"},
    {"complete", "", "Complete"},
    {"failed", "", "Failed"},
}};

}  // namespace

std::string_view stored_text(LibraryStatus status) {
  return kLibrary[static_cast<std::size_t>(status)].stored;
}

std::optional<LibraryStatus> parse_library_status(std::string_view text) {
  for (std::size_t i = 0; i < kLibrary.size(); ++i) {
    if (kLibrary[i].stored == text) return static_cast<LibraryStatus>(i);
  }
  return std::nullopt;
}

std::string_view status_label(LibraryStatus status) {
  return kLibrary[static_cast<std::size_t>(status)].label;
}

std::string_view stored_text(DownloadStatus status) {
  return kDownload[static_cast<std::size_t>(status)].stored;
}

DownloadStatus parse_download_status(std::string_view text) {
  for (std::size_t i = 0; i < kDownload.size(); ++i) {
    if (kDownload[i].stored == text) return static_cast<DownloadStatus>(i);
  }
  return DownloadStatus::Queued;
}

std::string debug_text(LibraryStatus status) {
  return std::string(kLibrary[static_cast<std::size_t>(status)].name);
}

std::string debug_text(DownloadStatus status) {
  return std::string(kDownload[static_cast<std::size_t>(status)].name);
}

}  // namespace velpra::records
