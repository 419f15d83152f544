/*
 * Ties each settings key to a signal of its value type and restores settings from a backup. The
 * public getters all go through bind, except for "welcome-done", whose fallback is worked out from
 * the library. Restoring goes the other way: a key given as text is looked up in a fixed table,
 * and the entry opens the right signal and hands it the stored text. The table doubles as the list
 * of what may be restored, and the build checks it against the backup's own key names.
 */
#include "app/settings/persisted.h"

#include <array>

#include "app/start/services.h"
#include "base/json/codec.h"
#include "framework/log/log.h"
#include "src/storage/error.h"
#include "src/storage/library.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::settings {
namespace {

namespace keys = velpra::settings;

// T comes from the key, so a getter whose signal type differs from its key's type does not
// compile. The callable refers to the key instead of copying it, so pass a key that lives as long
// as the program, not a temporary.
template <class T>
Signal<T> bind(const keys::SettingKey<T>& key, fw::App& app) {
  return vorl::use::persisted_setting<T>(
      key.name, [&key] { return key.fallback; }, app);
}

// T is deduced from the getter passed in, so the text is read as that setting's type without
// naming it again.
template <class T>
void restore(Signal<T> (*open)(fw::App&), std::string_view text, fw::App& app) {
  vorl::use::restore_setting_value(open(app), text, app);
}

// Hides the value type behind a plain function pointer, which lets settings of different types sit
// in one constant table. Only lambdas without captures convert to it.
struct Restorer {
  std::string_view key;
  void (*restore)(std::string_view text, fw::App& app);
};

// To let a backup carry another setting, add it here and to kBackupKeyNames at the same position.
// The array takes its size from that list, so an entry too many does not compile.
constexpr std::array<Restorer, keys::kBackupKeyNames.size()> kRestorers = {{
    {"theme", [](std::string_view t, fw::App& a) { restore(&persisted_theme, t, a); }},
    {"notify-for", [](std::string_view t, fw::App& a) { restore(&persisted_notify_for, t, a); }},
    {"library-prefs",
     [](std::string_view t, fw::App& a) { restore(&library_prefs_setting, t, a); }},
    {"download-prefs",
     [](std::string_view t, fw::App& a) { restore(&persisted_download_prefs, t, a); }},
    {"search-provider-prefs",
     [](std::string_view t, fw::App& a) { restore(&persisted_provider_prefs, t, a); }},
    {"reader-settings",
     [](std::string_view t, fw::App& a) { restore(&reader_settings_setting, t, a); }},
    {"reader-settings-by-title",
     [](std::string_view t, fw::App& a) { restore(&persisted_reader_settings_by_title, t, a); }},
    {"adult-content",
     [](std::string_view t, fw::App& a) { restore(&persisted_adult_content, t, a); }},
    {"sidebar-collapsed",
     [](std::string_view t, fw::App& a) { restore(&persisted_sidebar_collapsed, t, a); }},
    {"sidebar-width",
     [](std::string_view t, fw::App& a) { restore(&persisted_sidebar_width, t, a); }},
}};

// Compares position by position, so a swapped pair fails just as a wrong name does, even though
// the lookup itself does not depend on order.
constexpr bool restorers_match_backup_keys() {
  for (std::size_t i = 0; i < kRestorers.size(); ++i) {
    if (kRestorers[i].key != keys::kBackupKeyNames[i]) return false;
  }
  return true;
}
static_assert(restorers_match_backup_keys());

}  // namespace

Signal<UpdatePrefs> persisted_app_update_prefs(fw::App& app) {
  return bind(keys::kUpdatePrefsKey, app);
}
Signal<std::vector<std::string>> persisted_library_folders(fw::App& app) {
  return bind(keys::kLibraryFoldersKey, app);
}
Signal<Look> persisted_theme(fw::App& app) { return bind(keys::kThemeKey, app); }
Signal<NotifyFor> persisted_notify_for(fw::App& app) { return bind(keys::kNotifyForKey, app); }
Signal<LibraryPrefs> library_prefs_setting(fw::App& app) {
  return bind(keys::kLibraryPrefsKey, app);
}
Signal<DownloadPrefs> persisted_download_prefs(fw::App& app) {
  return bind(keys::kDownloadPrefsKey, app);
}
Signal<ProviderPrefs> persisted_provider_prefs(fw::App& app) {
  return bind(keys::kProviderPrefsKey, app);
}
Signal<BackupPrefs> persisted_backup_prefs(fw::App& app) {
  return bind(keys::kBackupPrefsKey, app);
}
Signal<TamselPrefs> persisted_tamsel_prefs(fw::App& app) { return bind(keys::kTamselKey, app); }
Signal<ReaderSettings> reader_settings_setting(fw::App& app) {
  return bind(keys::kReaderSettingsKey, app);
}
Signal<ReaderSettingsByTitle> persisted_reader_settings_by_title(fw::App& app) {
  return bind(keys::kReaderSettingsByTitleKey, app);
}
Signal<std::string> persisted_cubari_address(fw::App& app) {
  return bind(keys::kCubariAddressKey, app);
}
Signal<bool> persisted_adult_content(fw::App& app) { return bind(keys::kAdultContentKey, app); }
Signal<bool> persisted_sidebar_collapsed(fw::App& app) {
  return bind(keys::kSidebarCollapsedKey, app);
}
Signal<bool> incognito_setting(fw::App& app) { return bind(keys::kIncognitoKey, app); }
Signal<float> persisted_sidebar_width(fw::App& app) { return bind(keys::kSidebarWidthKey, app); }
Signal<std::int64_t> updates_checked_at_setting(fw::App& app) {
  return bind(keys::kUpdatesCheckedAtKey, app);
}

Signal<bool> persisted_welcome_done(fw::App& app) {
  // The hub first, whether or not a value is stored: a call before the services are in is a
  // fault of the caller, not something a stored file may hide.
  auto library = start::app_services(app).storage;
  return persisted_welcome_done(app, [&library]() -> std::expected<bool, std::string> {
    // Only whether the page is empty matters. A storage error is passed on as text and not as
    // false, so that an unreadable library is not mistaken for an empty one here.
    auto page = storage::list_library_page(*library, 1, 0);
    if (!page) return std::unexpected(storage::display(page.error()));
    return !page->empty();
  });
}

Signal<bool> persisted_welcome_done(fw::App& app, const LibraryHasSeries& library_has_series) {
  return vorl::use::persisted_setting<bool>(
      keys::kWelcomeDoneKey.name,
      [&] {
        auto has_series = library_has_series();
        // A library that holds a series means the welcome is already done (true); an empty one
        // gives false and the panel shows.
        if (has_series) return *has_series;
        // The welcome panel shows again; say why, since a library that cannot be read is worth
        // knowing about.
        fw::log::warn("velpra::ui::settings",
                      "could not ask the library whether it holds a series error={}",
                      has_series.error());
        return false;
      },
      app);
}

// "theme" matches the first entry and is restored; "welcome-done" is in no entry, so it is refused
// and nothing is opened or written. True says only that the key was found, as the restorer returns
// nothing about the text.
bool restore_backup_setting(std::string_view key, std::string_view text, fw::App& app) {
  for (const auto& restorer : kRestorers) {
    if (restorer.key == key) {
      restorer.restore(text, app);
      return true;
    }
  }
  return false;
}

}  // namespace velpra::ui::settings
