#pragma once
// The preference records held under their settings keys: appearance ("theme"), notifications
// ("notify-for"), the library page ("library-prefs"), downloads ("download-prefs"), search
// sources ("search-provider-prefs"), self-update ("app-update-prefs"), backups ("backup-prefs")
// and the list-server link ("tamsel"). Each field's default is the value a missing key takes.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"

namespace velpra::settings {

enum class ColorMode : std::uint8_t {
  System,  // "system": follows the system's appearance
  Light,   // "light"
  Dark,    // "dark"
};

// The appearance. Palette and font names are kept as given; the theme built from them falls
// back to "sky", "zinc" and "Titillium Web" for names it does not know.
struct Look {
  ColorMode color_mode = ColorMode::System;
  std::string primary = "sky";    // a palette name, or "black"
  std::string neutral = "zinc";   // a neutral palette name
  std::string font = "Titillium Web";
  friend bool operator==(const Look&, const Look&) = default;
};

// Which new chapters raise a system notification.
enum class NotifyFor : std::uint8_t {
  Off,        // "off": "Off"
  All,        // "all": "Every followed series" (the default)
  Favorites,  // "favorites": "Favorites"
  Reading,    // "reading": "Series I'm reading"
};
inline constexpr NotifyFor kDefaultNotifyFor = NotifyFor::All;

enum class LibraryView : std::uint8_t {
  Grid,  // "grid": cards in a grid
  List,  // "list": rows in a list
};

enum class LibrarySort : std::uint8_t {
  LastRead,  // "last_read": "Last read"
  Added,     // "added": "Date added"
  Title,     // "title": "Title"
  Unread,    // "unread": "Most unread"
  Updated,   // "updated": "Updated lately"
};

struct LibraryPrefs {
  LibraryView view = LibraryView::Grid;
  LibrarySort sort = LibrarySort::LastRead;
  friend bool operator==(const LibraryPrefs&, const LibraryPrefs&) = default;
};

struct DownloadPrefs {
  std::string folder;                        // empty: the application's own download folder
  bool check_updates = true;                 // look for new chapters in the background
  bool auto_download = false;                // download new chapters of series being read
  std::uint16_t delete_read_after_days = 0;  // 0 never; in use 0, 1, 7, 14, 30
  friend bool operator==(const DownloadPrefs&, const DownloadPrefs&) = default;
};

// The search sources by identifier ("weebcentral", …).
struct ProviderPrefs {
  std::vector<std::string> order;  // as the user ranked them, the favourite first
  std::vector<std::string> off;    // switched off
  friend bool operator==(const ProviderPrefs&, const ProviderPrefs&) = default;
};

// The release the last self-update put in place. No field has a default.
struct Installed {
  std::string version;
  std::string date;   // as the release feed gave it
  std::string notes;  // as the release feed gave them
  friend bool operator==(const Installed&, const Installed&) = default;
};

struct UpdatePrefs {
  bool automatic = true;         // look for application updates on a timer
  std::int64_t last_check = 0;   // Unix seconds; 0 never
  std::string skipped;           // the version the user chose to skip; empty for none
  std::optional<Installed> installed;
  friend bool operator==(const UpdatePrefs&, const UpdatePrefs&) = default;
};

struct BackupPrefs {
  bool automatic = true;     // a backup once a week
  std::int64_t last_at = 0;  // Unix seconds of the last backup; 0 before the first
  friend bool operator==(const BackupPrefs&, const BackupPrefs&) = default;
};

// The list-server link. Its token lives in the credential store, never here.
struct TamselPrefs {
  std::string address;                // as the user typed it
  std::optional<std::uint64_t> list;  // the list the series are kept on; absent until chosen
  std::int64_t add_since = 0;         // 0: series read before connecting are added too
  friend bool operator==(const TamselPrefs&, const TamselPrefs&) = default;
};

// JSON: each record is an object of its fields in declaration order, every key always written
// (an absent `installed` or `list` as null), enumerations as their texts; NotifyFor is its text
// alone. Readers (json::Codec<Look>, …) take keys in any order, give missing keys their defaults
// ("{}" is the default record; Installed alone requires all three keys), skip unknown keys and
// refuse a key twice, a value of the wrong type or width and texts in another letter case; an
// array of the values in field order reads too. The text functions read a whole settings file
// or backup value, after which only whitespace may follow.
std::expected<Look, json::Error> parse_look(std::string_view text);
std::expected<NotifyFor, json::Error> parse_notify_for(std::string_view text);
std::expected<LibraryPrefs, json::Error> parse_library_prefs(std::string_view text);
std::expected<DownloadPrefs, json::Error> parse_download_prefs(std::string_view text);
std::expected<ProviderPrefs, json::Error> parse_provider_prefs(std::string_view text);
std::expected<UpdatePrefs, json::Error> parse_update_prefs(std::string_view text);
std::expected<BackupPrefs, json::Error> parse_backup_prefs(std::string_view text);
std::expected<TamselPrefs, json::Error> parse_tamsel_prefs(std::string_view text);
// The value of "installed" from where `in` stands: null is absent, an object or array a present
// record; false on a failure, which `in` then holds.
bool parse_installed(json::Reader& in, std::optional<Installed>& out);

// Append the record's JSON: compact, or indented by `indent` per level from `depth` (the settings
// files use two spaces at depth 0).
void write_look(const Look& value, std::string& out);
void write_look(const Look& value, std::string& out, std::string_view indent, int depth);
void write_notify_for(NotifyFor value, std::string& out);
void write_notify_for(NotifyFor value, std::string& out, std::string_view indent, int depth);
void write_library_prefs(const LibraryPrefs& value, std::string& out);
void write_library_prefs(const LibraryPrefs& value, std::string& out, std::string_view indent,
                         int depth);
void write_download_prefs(const DownloadPrefs& value, std::string& out);
void write_download_prefs(const DownloadPrefs& value, std::string& out, std::string_view indent,
                          int depth);
void write_provider_prefs(const ProviderPrefs& value, std::string& out);
void write_provider_prefs(const ProviderPrefs& value, std::string& out, std::string_view indent,
                          int depth);
void write_update_prefs(const UpdatePrefs& value, std::string& out);
void write_update_prefs(const UpdatePrefs& value, std::string& out, std::string_view indent,
                        int depth);
void write_backup_prefs(const BackupPrefs& value, std::string& out);
void write_backup_prefs(const BackupPrefs& value, std::string& out, std::string_view indent,
                        int depth);
void write_tamsel_prefs(const TamselPrefs& value, std::string& out);
void write_tamsel_prefs(const TamselPrefs& value, std::string& out, std::string_view indent,
                        int depth);

// The automatic look for an application update is due: automatic, and at least 21600 seconds
// since the last look.
bool update_check_due(const UpdatePrefs& prefs, std::int64_t now_unix);

// The weekly backup is due: automatic, and more than 604799 seconds since the last one.
bool weekly_backup_due(const BackupPrefs& prefs, std::int64_t now_unix);

// The read-chapter downloads older than this time are deleted; none when deleting is off.
std::optional<std::int64_t> delete_read_cutoff(const DownloadPrefs& prefs, std::int64_t now_unix);

// Variant names and "Look { … }" texts for logs.
std::string debug_text(ColorMode value);
std::string debug_text(NotifyFor value);
std::string debug_text(LibraryView value);
std::string debug_text(LibrarySort value);
std::string debug_text(const Look& value);
std::string debug_text(const LibraryPrefs& value);
std::string debug_text(const DownloadPrefs& value);
std::string debug_text(const ProviderPrefs& value);
std::string debug_text(const Installed& value);
std::string debug_text(const UpdatePrefs& value);
std::string debug_text(const BackupPrefs& value);
std::string debug_text(const TamselPrefs& value);

}  // namespace velpra::settings

VELPRA_JSON_CODEC(velpra::settings::ColorMode);
VELPRA_JSON_CODEC(velpra::settings::NotifyFor);
VELPRA_JSON_CODEC(velpra::settings::LibraryView);
VELPRA_JSON_CODEC(velpra::settings::LibrarySort);
VELPRA_JSON_CODEC(velpra::settings::Look);
VELPRA_JSON_CODEC(velpra::settings::LibraryPrefs);
VELPRA_JSON_CODEC(velpra::settings::DownloadPrefs);
VELPRA_JSON_CODEC(velpra::settings::ProviderPrefs);
VELPRA_JSON_CODEC(velpra::settings::Installed);
VELPRA_JSON_CODEC(velpra::settings::UpdatePrefs);
VELPRA_JSON_CODEC(velpra::settings::BackupPrefs);
VELPRA_JSON_CODEC(velpra::settings::TamselPrefs);
