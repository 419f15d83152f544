#pragma once
// The two stored enumerations of the library: a series' reading status and a chapter download's
// state, each with the lower-case text the library database keeps.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velpra::records {

enum class LibraryStatus : std::uint8_t {
  Reading,    // "reading", shown as "Reading"
  Planned,    // "planned", "Plan to Read"
  Completed,  // "completed", "Completed"
  OnHold,     // "on_hold", "On Hold"
  Dropped,    // "dropped", "Dropped"
};

// The stored text: "reading", "planned", "completed", "on_hold", "dropped".
std::string_view stored_text(LibraryStatus status);
// The status of exactly one of the stored texts; none for any other text.
std::optional<LibraryStatus> parse_library_status(std::string_view text);
// The label the pages show: "Reading", "Plan to Read", "Completed", "On Hold", "Dropped".
std::string_view status_label(LibraryStatus status);

enum class DownloadStatus : std::uint8_t {
  Queued,       // "queued": waiting in the queue; every new download starts here
  Downloading,  // "downloading"
  Paused,       // "paused": stopped by the user, to be resumed
  Complete,     // "complete": every page is on disk
  Failed,       // "failed": stopped by an error
};

// The stored text: "queued", "downloading", "paused", "complete", "failed".
std::string_view stored_text(DownloadStatus status);
// The status of a stored text, compared exactly; any text that is not one of the other four
// reads as Queued, so an unknown state is downloaded again rather than lost.
DownloadStatus parse_download_status(std::string_view text);

// The variant's name (Reading, OnHold, Queued, …).
std::string debug_text(LibraryStatus status);
std::string debug_text(DownloadStatus status);

}  // namespace velpra::records
