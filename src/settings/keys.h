#pragma once
// The persisted settings keys: one JSON file per key, named after it, holding the key's value in
// the indented layout (json::write_indented: two spaces, depth 0, no final line feed). A file
// that is missing or does not parse leaves the key at its fallback value.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "src/settings/prefs.h"
#include "src/settings/reader_settings.h"

namespace velpra::settings {

// A key with the type of its value and the value it starts from.
template <class T>
struct SettingKey {
  std::string_view name;
  T fallback{};
  bool in_backups = false;  // part of the settings snapshot a backup holds
};

inline constexpr SettingKey<NotifyFor> kNotifyForKey{"notify-for", NotifyFor::All, true};
inline constexpr SettingKey<LibraryPrefs> kLibraryPrefsKey{"library-prefs", {}, true};
inline constexpr SettingKey<BackupPrefs> kBackupPrefsKey{"backup-prefs", {}, false};
inline constexpr SettingKey<ReaderSettings> kReaderSettingsKey{"reader-settings", {}, true};
inline constexpr SettingKey<bool> kAdultContentKey{"adult-content", false, true};
inline constexpr SettingKey<bool> kSidebarCollapsedKey{"sidebar-collapsed", false, true};
inline constexpr SettingKey<bool> kIncognitoKey{"incognito", false, false};
inline constexpr SettingKey<bool> kWelcomeDoneKey{"welcome-done", false, false};
// Written as the shortest decimal with a fraction part (15.0), null when not finite.
inline constexpr SettingKey<float> kSidebarWidthKey{"sidebar-width", 15.0F, true};
// Unix seconds of the last background check for new chapters.
inline constexpr SettingKey<std::int64_t> kUpdatesCheckedAtKey{"updates-checked-at", 0, false};

// Keys whose values own texts or lists.
inline const SettingKey<Look> kThemeKey{"theme", {}, true};
inline const SettingKey<DownloadPrefs> kDownloadPrefsKey{"download-prefs", {}, true};
inline const SettingKey<ProviderPrefs> kProviderPrefsKey{"search-provider-prefs", {}, true};
inline const SettingKey<UpdatePrefs> kUpdatePrefsKey{"app-update-prefs", {}, false};
inline const SettingKey<TamselPrefs> kTamselKey{"tamsel", {}, false};
inline const SettingKey<ReaderSettingsByTitle> kReaderSettingsByTitleKey{
    "reader-settings-by-title", {}, true};
inline const SettingKey<std::vector<std::string>> kLibraryFoldersKey{"library-folders", {}, false};
inline const SettingKey<std::string> kCubariAddressKey{"cubari-address", {}, false};

// The stored main-window form; its value type belongs to the window placement store.
inline constexpr std::string_view kMainWindowKeyName = "main-window";

// The keys a backup's settings snapshot carries (the snapshot writes them in an order of its own).
inline constexpr std::array<std::string_view, 10> kBackupKeyNames = {
    "theme",           "notify-for",      "library-prefs",            "download-prefs",
    "search-provider-prefs", "reader-settings", "reader-settings-by-title", "adult-content",
    "sidebar-collapsed", "sidebar-width",
};

}  // namespace velpra::settings
