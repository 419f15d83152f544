#pragma once
// The MangaDex follows import: a dialog where the user signs in once with a personal API client
// and their account, and the import it starts. The sign-in and the follows are fetched on the I/O
// runtime, the new series written on the background executor; the series already in the library
// stay exactly as they are. Nothing typed is ever stored: the client secret and the password are
// emptied (with their undo history) the moment an import starts, and the dialog with all its
// fields goes with the settings page. An import always runs to its end, also when the dialog
// closes or the page goes; only its report is dropped then. UI thread, but for the writing.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "framework/app/app.h"
#include "framework/window/view.h"
#include "src/mangadex/build.h"
#include "src/storage/database.h"
#include "src/storage/error.h"
#include "ui-library/components/input/state.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::import {

inline constexpr std::string_view kMangaDexSettingsUrl = "https://mangadex.org/settings";

struct FollowsImportSummary {
  std::uint64_t added = 0;
  std::uint64_t already_in_library = 0;
  std::uint64_t left_out_adult = 0;
  friend bool operator==(const FollowsImportSummary&, const FollowsImportSummary&) = default;
};

// Adds each followed series that is not in the library yet (status from MangaDex, else reading;
// added at `now`). Adult series are counted and passed over, unlooked-up, unless `adult_allowed`.
// The first storage error ends it; the series added before it stay. Background thread.
std::expected<FollowsImportSummary, storage::StorageError> import_followed_series(
    storage::LibraryDatabase& db, std::span<const mangadex::FollowedSeries> follows,
    bool adult_allowed, std::int64_t now);

// "12 series added, 3 already in the library. 1 series left out with adult series off."
std::string follows_import_description(const FollowsImportSummary& summary);

// The dialog's state, owned by the settings page.
struct MangaDexImport {
  std::optional<std::string> error;  // the last failure, shown while the dialog is open
  vorl::use::Signal<bool> open;
  fw::Entity<vorl::components::InputState> client_id;
  fw::Entity<vorl::components::InputState> client_secret;
  fw::Entity<vorl::components::InputState> username;
  fw::Entity<vorl::components::InputState> password;
  bool busy = false;  // an import started here is running
  fw::Subscription watch_client_id, watch_client_secret, watch_username, watch_password;

  fw::AnyElement render(fw::Window& window, fw::Context<MangaDexImport>& cx);
};

// A closed dialog with four empty fields; a change in any field draws it again.
fw::Entity<MangaDexImport> mangadex_client_form_state(fw::App& app);

// Shows the dialog without an old error, in its running state when an import runs.
void open_mangadex_import(MangaDexImport& dialog, fw::Context<MangaDexImport>& cx);
// Hides the dialog; a running import goes on.
void close_mangadex_import(MangaDexImport& dialog, fw::App& app);
// Whether all four fields hold more than white space.
bool credentials_complete(const MangaDexImport& dialog, fw::App& app);
// Opens MangaDex's settings (where API clients are made) in the browser.
void open_mangadex_settings(fw::App& app);

// Starts an import when none runs and the fields are complete: the secret and the password are
// emptied at once, the four texts go as typed to the sign-in.
void start_mangadex_import(MangaDexImport& dialog, fw::Context<MangaDexImport>& cx);

// The end of an import: a failure goes into `error`; a summary refreshes the "db" queries, closes
// the dialog and shows the toast.
void finish_mangadex_import(MangaDexImport& dialog,
                            const std::expected<FollowsImportSummary, std::string>& outcome,
                            fw::Context<MangaDexImport>& cx);

}  // namespace velpra::ui::import
