#pragma once
// The desktop's own dialog that asks where to save a new file: given a start folder, a suggested
// name, the extension the file should carry and the window it belongs to, it answers once with
// the chosen path, with nothing when the user cancelled, or with an error. The real one is the
// desktop portal's file chooser (platform/qt/portal_save_dialog.h); tests use their own.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "framework/async/channel.h"

namespace fw::platform {

struct SaveDialogRequest {
  std::string title;                    // the dialog's heading
  std::filesystem::path start_folder;   // where it opens; empty: the desktop chooses
  std::string suggested_name;           // the name it proposes, extension included
  std::string extension;                // without the dot; empty: no filter
  std::string filter_label;             // the filter's name ("CBZ archive")
  std::string parent_window;            // the desktop's handle of the window ("x11:3a00004")
};

enum class SaveDialogErrorKind {
  NoDialog,  // no dialog service answers on this desktop
  Failed,    // the service failed
};

struct SaveDialogError {
  SaveDialogErrorKind kind = SaveDialogErrorKind::Failed;
  std::string detail;
};

// "no save dialog: <detail>" or "the save dialog failed: <detail>".
std::string display(const SaveDialogError& error);

// A chosen path, or none when the user cancelled.
using SaveDialogAnswer = std::expected<std::optional<std::filesystem::path>, SaveDialogError>;

// Any thread.
class SaveDialogs {
 public:
  virtual ~SaveDialogs() = default;
  // Shows the dialog; the receiver gets the one answer (a dropped receiver is no error).
  virtual OneshotReceiver<SaveDialogAnswer> ask(const SaveDialogRequest& request) = 0;
};

// The desktop's save dialogs: the portal's on the session bus, one for the process. Served by Qt
// (platform/qt/portal_save_dialog.cpp).
std::shared_ptr<SaveDialogs> desktop_save_dialogs();

}  // namespace fw::platform
