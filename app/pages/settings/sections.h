#pragma once
// The bodies of the settings sections that are more than one control: Sync, the list server,
// Storage, Backup, Library folders and About. UI thread, inside render.

#include "app/import/mangadex_import.h"
#include "app/pages/settings/settings.h"

namespace velpra::ui::pages::settings {

fw::AnyElement render_settings_sync(Settings& page, fw::Window& window, fw::Context<Settings>& cx);
fw::AnyElement render_settings_tamsel(Settings& page, fw::Window& window,
                                      fw::Context<Settings>& cx);
fw::AnyElement render_settings_storage(Settings& page, fw::Window& window,
                                       fw::Context<Settings>& cx);
fw::AnyElement render_settings_backup(Settings& page, fw::Window& window,
                                      fw::Context<Settings>& cx);
// The library folders with their scan statuses, and the buttons that add and rescan them.
fw::AnyElement render_settings_library_folders(Settings& page, fw::Window& window,
                                               fw::Context<Settings>& cx);
fw::AnyElement render_settings_about(Settings& page, fw::Window& window, fw::Context<Settings>& cx);
// The reader's keys on a desktop layout, its gestures in the responsive one.
fw::AnyElement render_reader_reference(fw::Window& window, fw::App& app);
// The imports: a Mihon or Tachiyomi backup, and the MangaDex follows through `mangadex`'s dialog.
fw::AnyElement render_import_section(const fw::Entity<import::MangaDexImport>& mangadex,
                                     fw::Window& window, fw::App& app);

}  // namespace velpra::ui::pages::settings
