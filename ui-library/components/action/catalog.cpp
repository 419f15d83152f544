/*
 * Holds one fixed table of action names with their documentation and gives it out in two ways: as
 * a read-only view, and by registering the entries with an app. Both go through the same
 * function-local table, so what a caller lists and what an app registers can't drift apart. The
 * table is built on first use and nothing here changes it afterwards. Registration has to come
 * before key bindings, because binding a name the app doesn't know ends the program.
 */
#include "ui-library/components/action/catalog.h"

#include <array>

namespace vorl::components {
namespace {

// clang-format off
const std::array<fw::ActionInfo, 51>& catalog() {
  // The size stands here and in the return type, and the two must agree. One entry too many fails
  // to compile, but one too few leaves a last element with empty texts. Adding an action therefore
  // means raising both sizes and the counts in the test: 31 + 2 + 15 + 2 + 1 = 51. Names must be
  // unique as whole strings; the part before the colons is what keeps vorl_text_input::Undo and
  // file_explorer::Undo apart.
  static const std::array<fw::ActionInfo, 51> actions = {{
      {"vorl_text_input::Left", "Moves the caret one character left (visually, so backwards in right-to-left text)."},
      {"vorl_text_input::Right", "Moves the caret one character right (visually)."},
      {"vorl_text_input::Up", "Moves the caret up a visual row in a textarea, keeping its column."},
      {"vorl_text_input::Down", "Moves the caret down a visual row in a textarea, keeping its column."},
      {"vorl_text_input::Home", "Moves the caret to the start of the field, or of the visual row in a textarea."},
      {"vorl_text_input::End", "Moves the caret to the end of the field, or of the visual row in a textarea."},
      {"vorl_text_input::WordLeft", "Moves the caret to the previous word boundary."},
      {"vorl_text_input::WordRight", "Moves the caret to the next word boundary."},
      {"vorl_text_input::DocumentStart", "Moves the caret to the start of the text."},
      {"vorl_text_input::DocumentEnd", "Moves the caret to the end of the text."},
      {"vorl_text_input::SelectLeft", "Extends the selection one character left."},
      {"vorl_text_input::SelectRight", "Extends the selection one character right."},
      {"vorl_text_input::SelectUp", "Extends the selection up a visual row in a textarea."},
      {"vorl_text_input::SelectDown", "Extends the selection down a visual row in a textarea."},
      {"vorl_text_input::SelectHome", "Extends the selection to where [`Home`] goes."},
      {"vorl_text_input::SelectEnd", "Extends the selection to where [`End`] goes."},
      {"vorl_text_input::SelectWordLeft", "Extends the selection to the previous word boundary."},
      {"vorl_text_input::SelectWordRight", "Extends the selection to the next word boundary."},
      {"vorl_text_input::SelectDocumentStart", "Extends the selection to the start of the text."},
      {"vorl_text_input::SelectDocumentEnd", "Extends the selection to the end of the text."},
      {"vorl_text_input::SelectAll", "Selects the whole text."},
      {"vorl_text_input::Backspace", "Deletes the selection, or the character before the caret."},
      {"vorl_text_input::Delete", "Deletes the selection, or the character after the caret."},
      {"vorl_text_input::DeleteWordLeft", "Deletes back to the previous word boundary."},
      {"vorl_text_input::DeleteWordRight", "Deletes forward to the next word boundary."},
      {"vorl_text_input::Enter", "Inserts a line break in a textarea; a single-line field lets it reach an enclosing form."},
      {"vorl_text_input::Cut", "Copies the selection to the clipboard and deletes it (not in a masked field)."},
      {"vorl_text_input::Copy", "Copies the selection to the clipboard (not in a masked field)."},
      {"vorl_text_input::Paste", "Replaces the selection with the clipboard's text."},
      {"vorl_text_input::Undo", "Undoes the last edit; consecutive typing undoes as one step."},
      {"vorl_text_input::Redo", "Redoes the last undone edit."},
      {"vorl_focus::FocusNext", "Moves focus to the next tab stop."},
      {"vorl_focus::FocusPrevious", "Moves focus to the previous tab stop."},
      {"file_explorer::Undo", "Undoes the last file operation."},
      {"file_explorer::Redo", "Redoes the last undone file operation."},
      {"file_explorer::NewFile", "Creates a file in the focused folder, named in place."},
      {"file_explorer::NewFolder", "Creates a folder in the focused folder, named in place."},
      {"file_explorer::Rename", "Renames the focused entry in place."},
      {"file_explorer::Delete", "Moves the selected entries to the trash."},
      {"file_explorer::DeletePermanently", "Deletes the selected entries for good, after asking."},
      {"file_explorer::Cut", "Cuts the selected entries, to move them with Paste."},
      {"file_explorer::Copy", "Copies the selected entries, to copy them with Paste."},
      {"file_explorer::Paste", "Pastes cut or copied entries into the focused folder."},
      {"file_explorer::Duplicate", "Copies the selected entries beside themselves."},
      {"file_explorer::CopyPath", "Copies the selected entries' paths as text."},
      {"file_explorer::SelectAll", "Selects every shown entry."},
      {"file_explorer::CollapseAll", "Closes every open folder."},
      {"file_explorer::Refresh", "Reads every open folder again."},
      {"vorl_markdown::CopySelection", "Copies the selected text of the focused Markdown document."},
      {"vorl_markdown::SelectAllText", "Selects all of the focused Markdown document's text."},
      {"action_palette::ToggleActionPalette", "Opens the command palette, or closes it."},
  }};
  // The static outlives the call, so the reference holds until static objects are destroyed at
  // exit. The language also guards its first initialisation against two threads arriving together.
  return actions;
}
// clang-format on

}  // namespace

// The span points into the static array and owns nothing, so it would dangle if catalog() returned
// the array by value.
std::span<const fw::ActionInfo> library_actions() { return catalog(); }

// Passes the whole table in its written order. A second call for the same app would offer every
// name again, which the registry doesn't accept.
void register_library_actions(fw::App& app) { fw::register_actions(app, library_actions()); }

}  // namespace vorl::components
