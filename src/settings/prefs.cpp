#include "src/settings/prefs.h"

#include <array>
#include <limits>

#include "src/records/debug_text.h"

namespace velpra::settings {
namespace {

// A time stored in a settings file may hold any 64-bit value; the difference must not wrap.
__int128 elapsed(std::int64_t now, std::int64_t then) {
  return static_cast<__int128>(now) - static_cast<__int128>(then);
}

template <std::size_t N, class E>
std::string name_of(const std::array<std::string_view, N>& names, E value) {
  const auto i = static_cast<std::size_t>(value);
  return std::string(i < N ? names[i] : "?");
}

}  // namespace

bool update_check_due(const UpdatePrefs& prefs, std::int64_t now_unix) {
  return prefs.automatic && elapsed(now_unix, prefs.last_check) >= 21'600;
}

bool weekly_backup_due(const BackupPrefs& prefs, std::int64_t now_unix) {
  return prefs.automatic && elapsed(now_unix, prefs.last_at) > 604'799;
}

std::optional<std::int64_t> delete_read_cutoff(const DownloadPrefs& prefs, std::int64_t now_unix) {
  if (prefs.delete_read_after_days == 0) return std::nullopt;
  const __int128 cutoff = static_cast<__int128>(now_unix) -
                          static_cast<__int128>(prefs.delete_read_after_days) * 86'400;
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  return cutoff < kMin ? kMin : static_cast<std::int64_t>(cutoff);
}

std::string debug_text(ColorMode value) {
  return name_of(std::array<std::string_view, 3>{"System", "Light", "Dark"}, value);
}
std::string debug_text(NotifyFor value) {
  return name_of(std::array<std::string_view, 4>{"Off", "All", "Favorites", "Reading"}, value);
}
std::string debug_text(LibraryView value) {
  return name_of(std::array<std::string_view, 2>{"Grid", "List"}, value);
}
std::string debug_text(LibrarySort value) {
  return name_of(
      std::array<std::string_view, 5>{"LastRead", "Added", "Title", "Unread", "Updated"}, value);
}

std::string debug_text(const Look& v) {
  std::string out;
  records::DebugStruct(out, "Look")
      .field("color_mode", v.color_mode)
      .field("primary", v.primary)
      .field("neutral", v.neutral)
      .field("font", v.font)
      .finish();
  return out;
}

std::string debug_text(const LibraryPrefs& v) {
  std::string out;
  records::DebugStruct(out, "LibraryPrefs").field("view", v.view).field("sort", v.sort).finish();
  return out;
}

std::string debug_text(const DownloadPrefs& v) {
  std::string out;
  records::DebugStruct(out, "DownloadPrefs")
      .field("folder", v.folder)
      .field("check_updates", v.check_updates)
      .field("auto_download", v.auto_download)
      .field("delete_read_after_days", v.delete_read_after_days)
      .finish();
  return out;
}

std::string debug_text(const ProviderPrefs& v) {
  std::string out;
  records::DebugStruct(out, "ProviderPrefs").field("order", v.order).field("off", v.off).finish();
  return out;
}

std::string debug_text(const Installed& v) {
  std::string out;
  records::DebugStruct(out, "Installed")
      .field("version", v.version)
      .field("date", v.date)
      .field("notes", v.notes)
      .finish();
  return out;
}

std::string debug_text(const UpdatePrefs& v) {
  std::string out;
  records::DebugStruct(out, "UpdatePrefs")
      .field("automatic", v.automatic)
      .field("last_check", v.last_check)
      .field("skipped", v.skipped)
      .field("installed", v.installed)
      .finish();
  return out;
}

std::string debug_text(const BackupPrefs& v) {
  std::string out;
  records::DebugStruct(out, "BackupPrefs")
      .field("automatic", v.automatic)
      .field("last_at", v.last_at)
      .finish();
  return out;
}

std::string debug_text(const TamselPrefs& v) {
  std::string out;
  records::DebugStruct(out, "TamselPrefs")
      .field("address", v.address)
      .field("list", v.list)
      .field("add_since", v.add_since)
      .finish();
  return out;
}

}  // namespace velpra::settings
