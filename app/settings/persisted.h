#pragma once
// The application's settings keys, each bound to a signal of its own value type through the
// settings store: the first call for a key reads its file, later calls return handles to the same
// signal, and changes are written back after the store's delay. Every function may be called any
// number of times. UI thread only.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/settings/keys.h"
#include "ui-library/use/signal.h"

namespace fw {
class App;
}

namespace velpra::ui::settings {

using velpra::settings::BackupPrefs;
using velpra::settings::DownloadPrefs;
using velpra::settings::LibraryPrefs;
using velpra::settings::Look;
using velpra::settings::NotifyFor;
using velpra::settings::ProviderPrefs;
using velpra::settings::ReaderSettings;
using velpra::settings::ReaderSettingsByTitle;
using velpra::settings::TamselPrefs;
using velpra::settings::UpdatePrefs;
using vorl::use::Signal;

Signal<UpdatePrefs> persisted_app_update_prefs(fw::App& app);
Signal<std::vector<std::string>> persisted_library_folders(fw::App& app);
Signal<Look> persisted_theme(fw::App& app);
Signal<NotifyFor> persisted_notify_for(fw::App& app);
Signal<LibraryPrefs> library_prefs_setting(fw::App& app);
Signal<DownloadPrefs> persisted_download_prefs(fw::App& app);
Signal<ProviderPrefs> persisted_provider_prefs(fw::App& app);
Signal<BackupPrefs> persisted_backup_prefs(fw::App& app);
Signal<TamselPrefs> persisted_tamsel_prefs(fw::App& app);
Signal<ReaderSettings> reader_settings_setting(fw::App& app);
Signal<ReaderSettingsByTitle> persisted_reader_settings_by_title(fw::App& app);
Signal<std::string> persisted_cubari_address(fw::App& app);
Signal<bool> persisted_adult_content(fw::App& app);
Signal<bool> persisted_sidebar_collapsed(fw::App& app);
Signal<bool> incognito_setting(fw::App& app);
Signal<float> persisted_sidebar_width(fw::App& app);
Signal<std::int64_t> updates_checked_at_setting(fw::App& app);

// Whether the library holds at least one series, or why the library could not be asked.
using LibraryHasSeries = std::function<std::expected<bool, std::string>()>;

// "welcome-done". Without a stored boolean its value is whether the library of the services hub
// holds a series (false, and a warning, when the library cannot be asked); the library is asked
// only then, and the value is first written when it changes. The hub is taken first, whether or
// not a value is stored: a call before the services are in stops the program.
Signal<bool> persisted_welcome_done(fw::App& app);
// The same binding with the library asked through `library_has_series`.
Signal<bool> persisted_welcome_done(fw::App& app, const LibraryHasSeries& library_has_series);

// Sets one setting of a backup from its stored JSON text, through the key's own type. Only the
// keys a backup carries are restored: any other key is refused (false), since a backup may come
// from anywhere and its keys name files. A text that does not read is logged and skipped (true:
// the key was known).
bool restore_backup_setting(std::string_view key, std::string_view text, fw::App& app);

}  // namespace velpra::ui::settings
