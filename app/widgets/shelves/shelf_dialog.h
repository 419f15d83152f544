#pragma once
// The shelf dialog: asks for a shelf's name to create a shelf (with the series that go on it at
// once, possibly none) or to rename one. The library page and the series page each keep one for
// their life and draw it among their children; it shows only while its modal is open. Saving
// starts the write and closes the dialog at once; a failed write shows "Couldn't change the
// shelves". UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/data/query_keys.h"
#include "app/data/writes.h"
#include "app/widgets/dialog_input.h"
#include "framework/app/app.h"
#include "framework/window/view.h"
#include "src/records/payloads.h"
#include "ui-library/components/input/state.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::widgets {

inline constexpr std::string_view kShelfNamePlaceholder = "Isekai, To lend, Favorites of 2026…";
inline constexpr float kShelfDialogWidth = 400;

namespace shelf_dialog_mode {
// A new shelf with these series on it (possibly none).
struct Create {
  data::SeriesList series;
  friend bool operator==(const Create&, const Create&) = default;
};
// A new name for this shelf.
struct Rename {
  std::int64_t shelf_id = 0;
  friend bool operator==(const Rename&, const Rename&) = default;
};
}  // namespace shelf_dialog_mode

struct ShelfDialogMode : std::variant<shelf_dialog_mode::Create, shelf_dialog_mode::Rename> {
  using Create = shelf_dialog_mode::Create;
  using Rename = shelf_dialog_mode::Rename;
  using Base = std::variant<Create, Rename>;
  using Base::Base;
};

// The title, description and save label of a mode.
struct ShelfDialogTexts {
  std::string title;
  std::string description;
  std::string save_label;
};
ShelfDialogTexts shelf_dialog_texts(const ShelfDialogMode& mode);

struct ShelfDialog {
  ShelfDialogMode mode;
  vorl::use::Signal<bool> open;
  fw::Entity<vorl::components::InputState> name;
  ShelfWrite write;

  fw::AnyElement render(fw::Window& window, fw::Context<ShelfDialog>& cx);
};

// The dialog: a 400 px modal with the mode's texts, the name field, Cancel and the save button
// (disabled while the cleaned name is empty); Enter saves whatever modifiers are held.
fw::AnyElement render_shelf_dialog(const ShelfDialog& dialog, fw::Window& window,
                                   fw::Context<ShelfDialog>& cx);

// A closed dialog in create mode with no series and an empty name, with its own shelf write.
fw::Entity<ShelfDialog> new_shelf_dialog(fw::App& app);

// Opens the dialog to create a shelf with `series` on it, the name emptied.
void shelf_dialog_open_create(const fw::Entity<ShelfDialog>& dialog, data::SeriesList series,
                              fw::App& app);
// Opens the dialog to rename `shelf_id`, its current name filled in with the caret at its end.
void shelf_dialog_open_rename(const fw::Entity<ShelfDialog>& dialog, std::int64_t shelf_id,
                              std::string current_name, fw::App& app);
// The library toolbar's two ways in: a new shelf with no series on it yet, and renaming a shelf.
void open_new_shelf(const fw::Entity<ShelfDialog>& dialog, fw::App& app);
void open_shelf_rename(const fw::Entity<ShelfDialog>& dialog, std::int64_t shelf_id,
                       std::string name, fw::App& app);
// Starts the write of the typed name and closes the dialog; a name that cannot be saved does
// nothing and the dialog stays open. True when a write started.
bool save_shelf_dialog(const fw::Entity<ShelfDialog>& dialog, fw::App& app);

}  // namespace velpra::ui::widgets
