#pragma once
// The persisted settings keys: one JSON file per key, named after it. The values of the keys that
// hold records are in prefs.h and reader_settings.h; the rest hold one flag, number, text or list.

#include <array>
#include <cstdint>
#include <string_view>

namespace velpra::settings {

inline constexpr std::string_view kThemeKey = "theme";                      // Look
inline constexpr std::string_view kNotifyForKey = "notify-for";             // NotifyFor
inline constexpr std::string_view kLibraryPrefsKey = "library-prefs";       // LibraryPrefs
inline constexpr std::string_view kDownloadPrefsKey = "download-prefs";     // DownloadPrefs
inline constexpr std::string_view kProviderPrefsKey = "search-provider-prefs";  // ProviderPrefs
inline constexpr std::string_view kUpdatePrefsKey = "app-update-prefs";     // UpdatePrefs
inline constexpr std::string_view kBackupPrefsKey = "backup-prefs";         // BackupPrefs
inline constexpr std::string_view kTamselKey = "tamsel";                    // TamselPrefs
inline constexpr std::string_view kReaderSettingsKey = "reader-settings";   // ReaderSettings
inline constexpr std::string_view kReaderSettingsByTitleKey =
    "reader-settings-by-title";                                             // ReaderSettingsByTitle
inline constexpr std::string_view kMainWindowKey = "main-window";           // the stored form
inline constexpr std::string_view kLibraryFoldersKey = "library-folders";   // list of paths, []
inline constexpr std::string_view kCubariAddressKey = "cubari-address";     // text, ""
inline constexpr std::string_view kAdultContentKey = "adult-content";       // flag, false
inline constexpr std::string_view kSidebarCollapsedKey = "sidebar-collapsed";  // flag, false
inline constexpr std::string_view kIncognitoKey = "incognito";              // flag, false
inline constexpr std::string_view kWelcomeDoneKey = "welcome-done";         // flag, false
inline constexpr std::string_view kSidebarWidthKey = "sidebar-width";       // f32, 15.0
inline constexpr std::string_view kUpdatesCheckedAtKey = "updates-checked-at";  // Unix seconds, 0

inline constexpr float kDefaultSidebarWidth = 15.0F;

// The keys a backup's settings snapshot holds, in the order it writes them.
inline constexpr std::array<std::string_view, 10> kBackupKeys = {
    kThemeKey,          kNotifyForKey,        kLibraryPrefsKey,          kDownloadPrefsKey,
    kProviderPrefsKey,  kReaderSettingsKey,   kReaderSettingsByTitleKey, kAdultContentKey,
    kSidebarCollapsedKey, kSidebarWidthKey,
};

}  // namespace velpra::settings
