/*
 * Maps the preference types to and from JSON, decides when timed work is due, and renders the
 * values as debug text. Constant tables describe each enum and struct; the macro lines at the end
 * bind them to codecs, and the parse and write functions merely call the json library, which uses
 * those codecs. A new member therefore needs a line in its field table, and one in its debug_text
 * if it should show there. The timing functions take the current time as an argument and keep no
 * state, so storing a new last_check or last_at is up to the caller.
 */
#include "src/settings/prefs.h"

#include <array>
#include <limits>

#include "base/json/codec.h"
#include "src/records/debug_text.h"

namespace velpra::settings {
namespace {

using json::Absence;

// These texts are what settings files contain, so changing one means that files already written no
// longer match it. The names in debug_text further down are separate and can differ.
constexpr json::EnumText<ColorMode> kColorModeTexts[] = {
    {ColorMode::System, "system"},
    {ColorMode::Light, "light"},
    {ColorMode::Dark, "dark"},
};
constexpr json::Enum<ColorMode> kColorMode{kColorModeTexts};

constexpr json::EnumText<NotifyFor> kNotifyForTexts[] = {
    {NotifyFor::Off, "off"},
    {NotifyFor::All, "all"},
    {NotifyFor::Favorites, "favorites"},
    {NotifyFor::Reading, "reading"},
};
constexpr json::Enum<NotifyFor> kNotifyFor{kNotifyForTexts};

constexpr json::EnumText<LibraryView> kViewTexts[] = {
    {LibraryView::Grid, "grid"},
    {LibraryView::List, "list"},
};
constexpr json::Enum<LibraryView> kView{kViewTexts};

// The stored form is lower case with underscores, "last_read", while debug_text gives "LastRead"
// for the same value.
constexpr json::EnumText<LibrarySort> kSortTexts[] = {
    {LibrarySort::LastRead, "last_read"}, {LibrarySort::Added, "added"},
    {LibrarySort::Title, "title"},        {LibrarySort::Unread, "unread"},
    {LibrarySort::Updated, "updated"},
};
constexpr json::Enum<LibrarySort> kSort{kSortTexts};

// The tables fix the member names and their order in the output. Absence::Default on each member
// lets a file that lacks it, such as one written before the member was added, still be read.
constexpr json::Field kLookFields[] = {
    json::field<&Look::color_mode>("color_mode", Absence::Default),
    json::field<&Look::primary>("primary", Absence::Default),
    json::field<&Look::neutral>("neutral", Absence::Default),
    json::field<&Look::font>("font", Absence::Default),
};
constexpr json::Record<Look> kLook{.name = "Look", .fields = kLookFields};

constexpr json::Field kLibraryFields[] = {
    json::field<&LibraryPrefs::view>("view", Absence::Default),
    json::field<&LibraryPrefs::sort>("sort", Absence::Default),
};
constexpr json::Record<LibraryPrefs> kLibrary{.name = "LibraryPrefs", .fields = kLibraryFields};

constexpr json::Field kDownloadFields[] = {
    json::field<&DownloadPrefs::folder>("folder", Absence::Default),
    json::field<&DownloadPrefs::check_updates>("check_updates", Absence::Default),
    json::field<&DownloadPrefs::auto_download>("auto_download", Absence::Default),
    json::field<&DownloadPrefs::delete_read_after_days>("delete_read_after_days",
                                                        Absence::Default),
};
constexpr json::Record<DownloadPrefs> kDownload{.name = "DownloadPrefs",
                                                .fields = kDownloadFields};

constexpr json::Field kProviderFields[] = {
    json::field<&ProviderPrefs::order>("order", Absence::Default),
    json::field<&ProviderPrefs::off>("off", Absence::Default),
};
constexpr json::Record<ProviderPrefs> kProvider{.name = "ProviderPrefs",
                                                .fields = kProviderFields};

// Unlike the members of the settings structs, these are declared without Absence::Default: an
// installed entry is meant to be complete, and it is the entry as a whole that may be missing.
constexpr json::Field kInstalledFields[] = {
    json::field<&Installed::version>("version"),
    json::field<&Installed::date>("date"),
    json::field<&Installed::notes>("notes"),
};
constexpr json::Record<Installed> kInstalled{.name = "Installed", .fields = kInstalledFields};

// "installed" is read through its named reader.
struct InstalledField {
  static bool read(json::Reader& in, std::optional<Installed>& out) {
    return parse_installed(in, out);
  }
  // Writing has no named counterpart, so it goes straight to the codec for the optional; an empty
  // value is written as null.
  static void write(json::Writer& out, const std::optional<Installed>& value) {
    json::Codec<std::optional<Installed>>::write(out, value);
  }
};

// InstalledField as second template argument replaces the usual codec for this one member.
constexpr json::Field kUpdateFields[] = {
    json::field<&UpdatePrefs::automatic>("automatic", Absence::Default),
    json::field<&UpdatePrefs::last_check>("last_check", Absence::Default),
    json::field<&UpdatePrefs::skipped>("skipped", Absence::Default),
    json::field<&UpdatePrefs::installed, InstalledField>("installed", Absence::Default),
};
constexpr json::Record<UpdatePrefs> kUpdate{.name = "UpdatePrefs", .fields = kUpdateFields};

constexpr json::Field kBackupFields[] = {
    json::field<&BackupPrefs::automatic>("automatic", Absence::Default),
    json::field<&BackupPrefs::last_at>("last_at", Absence::Default),
};
constexpr json::Record<BackupPrefs> kBackup{.name = "BackupPrefs", .fields = kBackupFields};

constexpr json::Field kTamselFields[] = {
    json::field<&TamselPrefs::address>("address", Absence::Default),
    json::field<&TamselPrefs::list>("list", Absence::Default),
    json::field<&TamselPrefs::add_since>("add_since", Absence::Default),
};
constexpr json::Record<TamselPrefs> kTamsel{.name = "TamselPrefs", .fields = kTamselFields};

// A time stored in a settings file may hold any 64-bit value; the difference must not wrap.
__int128 elapsed(std::int64_t now, std::int64_t then) {
  // Both operands are widened before the subtraction. With now = 1,700,000,000 and then at the
  // 64-bit minimum, the difference exceeds the 64-bit maximum, and signed overflow would be
  // undefined.
  return static_cast<__int128>(now) - static_cast<__int128>(then);
}

// The enumerator's numeric value is the index, so names must be listed in the order of those
// values. A value outside the array, for example 3 with three names, gives "?" instead of reading
// past the end.
template <std::size_t N, class E>
std::string name_of(const std::array<std::string_view, N>& names, E value) {
  const auto i = static_cast<std::size_t>(value);
  return std::string(i < N ? names[i] : "?");
}

}  // namespace

// This and the parse functions below return a failure as json::Error and put in no fallback;
// choosing one is left to the caller.
std::expected<Look, json::Error> parse_look(std::string_view text) {
  return json::read<Look>(text);
}
// The whole text is a single JSON string, quotes included: "all" rather than an object.
std::expected<NotifyFor, json::Error> parse_notify_for(std::string_view text) {
  return json::read<NotifyFor>(text);
}
std::expected<LibraryPrefs, json::Error> parse_library_prefs(std::string_view text) {
  return json::read<LibraryPrefs>(text);
}
std::expected<DownloadPrefs, json::Error> parse_download_prefs(std::string_view text) {
  return json::read<DownloadPrefs>(text);
}
std::expected<ProviderPrefs, json::Error> parse_provider_prefs(std::string_view text) {
  return json::read<ProviderPrefs>(text);
}
std::expected<UpdatePrefs, json::Error> parse_update_prefs(std::string_view text) {
  return json::read<UpdatePrefs>(text);
}
std::expected<BackupPrefs, json::Error> parse_backup_prefs(std::string_view text) {
  return json::read<BackupPrefs>(text);
}
std::expected<TamselPrefs, json::Error> parse_tamsel_prefs(std::string_view text) {
  return json::read<TamselPrefs>(text);
}

// Calls the codec of the optional directly rather than the field reader above, which itself
// forwards to this function.
bool parse_installed(json::Reader& in, std::optional<Installed>& out) {
  return json::Codec<std::optional<Installed>>::read(in, out);
}

// Generates two overloads per type, a compact one and an indented one. Both append to out and
// leave its earlier content in place, so a value can be written into a larger text; depth is the
// nesting level handed to the writer for that purpose.
#define VELPRA_PREFS_WRITERS(name, Type)                                                    \
  void name(const Type& value, std::string& out) { out += json::write(value); }             \
  void name(const Type& value, std::string& out, std::string_view indent, int depth) {      \
    out += json::write_indented(value, indent, depth);                                      \
  }
VELPRA_PREFS_WRITERS(write_look, Look)
VELPRA_PREFS_WRITERS(write_library_prefs, LibraryPrefs)
VELPRA_PREFS_WRITERS(write_download_prefs, DownloadPrefs)
VELPRA_PREFS_WRITERS(write_provider_prefs, ProviderPrefs)
VELPRA_PREFS_WRITERS(write_update_prefs, UpdatePrefs)
VELPRA_PREFS_WRITERS(write_backup_prefs, BackupPrefs)
VELPRA_PREFS_WRITERS(write_tamsel_prefs, TamselPrefs)
#undef VELPRA_PREFS_WRITERS

void write_notify_for(NotifyFor value, std::string& out) { out += json::write(value); }
// Written by hand because the enum is passed by value, whereas the macro produces const reference
// parameters.
void write_notify_for(NotifyFor value, std::string& out, std::string_view indent, int depth) {
  out += json::write_indented(value, indent, depth);
}

bool update_check_due(const UpdatePrefs& prefs, std::int64_t now_unix) {
  // Due from exactly 21,600 seconds (six hours) on: with last_check = 1,000 the check is due at
  // 22,600 but not at 22,599. A last_check in the future gives a negative difference, so nothing
  // is due until the clock has passed it by six hours.
  return prefs.automatic && elapsed(now_unix, prefs.last_check) >= 21'600;
}

bool weekly_backup_due(const BackupPrefs& prefs, std::int64_t now_unix) {
  // In whole seconds, more than 604,799 is the same as at least 604,800, which is 7 × 86,400. The
  // initial last_at of 0 makes a first backup due at once under any present-day clock.
  return prefs.automatic && elapsed(now_unix, prefs.last_at) > 604'799;
}

std::optional<std::int64_t> delete_read_cutoff(const DownloadPrefs& prefs, std::int64_t now_unix) {
  // Zero days means that nothing is deleted by age, which the empty result tells apart from a real
  // cutoff.
  if (prefs.delete_read_after_days == 0) return std::nullopt;
  // The cast applies before the multiplication, so the product is computed in 128 bits as well.
  // For 30 days and now = 1,700,000,000 the cutoff is 1,700,000,000 - 2,592,000 = 1,697,408,000.
  const __int128 cutoff = static_cast<__int128>(now_unix) -
                          static_cast<__int128>(prefs.delete_read_after_days) * 86'400;
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // A very large day count could fall below the 64-bit range; the cutoff then stops at the
  // minimum, where the narrowing cast would otherwise change the value.
  return cutoff < kMin ? kMin : static_cast<std::int64_t>(cutoff);
}

// The array lengths in these enum overloads are stated by hand. An enumerator added without a new
// name here prints as "?".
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

// In this and the struct overloads below, the builder receives out by name, and the chain has to
// end with finish() before out is returned. The labels are typed separately from the JSON tables,
// so a renamed member must be changed in both places.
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

// The descriptors sit in an unnamed namespace and can be named only within this file, which is why
// the codecs are defined here. The enum codecs also serve the structs that contain those enums,
// such as ColorMode inside Look.
VELPRA_JSON_DEFINE_CODEC(velpra::settings::ColorMode, velpra::settings::kColorMode)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::NotifyFor, velpra::settings::kNotifyFor)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::LibraryView, velpra::settings::kView)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::LibrarySort, velpra::settings::kSort)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::Look, velpra::settings::kLook)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::LibraryPrefs, velpra::settings::kLibrary)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::DownloadPrefs, velpra::settings::kDownload)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::ProviderPrefs, velpra::settings::kProvider)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::Installed, velpra::settings::kInstalled)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::UpdatePrefs, velpra::settings::kUpdate)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::BackupPrefs, velpra::settings::kBackup)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::TamselPrefs, velpra::settings::kTamsel)
