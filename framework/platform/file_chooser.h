#pragma once
// The desktop's own file chooser: it asks the user for files or folders to open, or for the path
// of a new file, and answers once with the chosen paths, with nothing when the user cancelled, or
// with an error saying that no chooser serves the request here or that the chooser failed. The
// real one is the desktop portal's (platform/qt/portal_file_chooser.h); tests use
// testing/fake_file_chooser.h.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/async/channel.h"

namespace fw::platform {

// One entry of the chooser's type list: its name and its glob patterns ("*.[cC][bB][zZ]", "*").
struct ChooserFilter {
  std::string name;
  std::vector<std::string> patterns;
  friend bool operator==(const ChooserFilter&, const ChooserFilter&) = default;
};

// What an open request may choose. The portal offers one kind at a time: files and folders
// together are not served there.
enum class ChooserPick : std::uint8_t { Files, Folders, FilesAndFolders };

struct FileChooserRequest {
  bool save = false;                    // the path of a new file; else existing entries to open
  ChooserPick pick = ChooserPick::Files;  // open requests only
  bool multiple = false;                // open requests only
  bool modal = true;
  std::string title;                    // the dialog's heading
  std::string accept_label;             // the confirm button's text; empty: the chooser's own
  std::vector<ChooserFilter> filters;   // empty: no filter
  std::optional<std::size_t> current_filter;  // the filter selected first, an index of `filters`
  std::filesystem::path start_folder;   // where it opens; empty: the desktop chooses
  std::string suggested_name;           // save requests: the name it proposes; empty: none
  std::string parent_window;            // the desktop's handle of the window ("x11:3a00004")
};

enum class ChooserErrorKind : std::uint8_t {
  Unavailable,  // nothing here can serve the request; nothing was shown
  Failed,       // the chooser ended the request itself, or its answer was unusable
};

struct ChooserError {
  ChooserErrorKind kind = ChooserErrorKind::Failed;
  std::string detail;
};

// "no file chooser: <detail>" or "the file chooser failed: <detail>".
std::string display(const ChooserError& error);

// The chosen paths as the chooser gave them (a chooser may give an empty list), or none when the
// user cancelled.
using ChooserAnswer =
    std::expected<std::optional<std::vector<std::filesystem::path>>, ChooserError>;

// Any thread.
class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // Shows the chooser; the receiver gets the one answer (a dropped receiver is no error).
  virtual OneshotReceiver<ChooserAnswer> ask(const FileChooserRequest& request) = 0;
};

// The glob of files with this extension in any letter case: "cbz" gives "*.[cC][bB][zZ]". Some
// choosers match patterns with case. The glob characters "*", "?" and "[" are matched literally.
std::string extension_glob(std::string_view extension);

// The desktop's file chooser: the portal's on the session bus, one for the process. Served by Qt
// (platform/qt/portal_file_chooser.cpp).
std::shared_ptr<FileChooser> desktop_file_chooser();

}  // namespace fw::platform
