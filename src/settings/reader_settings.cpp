/*
 * Ties the reader settings to their JSON form through constant tables: one per enumeration pairing
 * values with texts, and one per record pairing members with keys. The codecs defined at the end
 * of the file hand these tables to the JSON library. Reading a record goes from its codec to
 * parse_reader_settings or parse_page_filter and on to the table, while writing goes from the
 * codec straight to the table. Between them stand the title key, the adjustment to a series'
 * format and the debug texts, which keep name lists of their own.
 */
#include "src/settings/reader_settings.h"

#include <array>

#include "base/json/codec.h"
#include "src/records/debug_text.h"

namespace velpra::settings {
namespace {

using json::Absence;
using json::kAlias;

// These texts are what settings files hold. Renaming one makes files that contain the old text
// fail to read, unless the old text stays as an alias, as in kBackgroundTexts.
constexpr json::EnumText<ReaderMode> kModeTexts[] = {
    {ReaderMode::Paged, "paged"},
    {ReaderMode::Vertical, "vertical"},
    {ReaderMode::Webtoon, "webtoon"},
};
constexpr json::Enum<ReaderMode> kMode{kModeTexts};

constexpr json::EnumText<ReadingDirection> kDirectionTexts[] = {
    {ReadingDirection::LeftToRight, "left_to_right"},
    {ReadingDirection::RightToLeft, "right_to_left"},
};
constexpr json::Enum<ReadingDirection> kDirection{kDirectionTexts};

// A new fit needs a row here and a name at the same position in kFitNames.
constexpr json::EnumText<PageFit> kFitTexts[] = {
    {PageFit::Original, "original"},         {PageFit::LimitAll, "limit_all"},
    {PageFit::LimitWidth, "limit_width"},    {PageFit::LimitHeight, "limit_height"},
    {PageFit::StretchAll, "stretch_all"},    {PageFit::StretchWidth, "stretch_width"},
    {PageFit::StretchHeight, "stretch_height"},
};
constexpr json::Enum<PageFit> kFit{kFitTexts};

constexpr json::EnumText<SpreadMode> kSpreadTexts[] = {
    {SpreadMode::Single, "single"},
    {SpreadMode::Double, "double"},
    {SpreadMode::DoubleOffset, "double_offset"},
    {SpreadMode::Auto, "auto"},
};
constexpr json::Enum<SpreadMode> kSpread{kSpreadTexts};

// Older files name the backgrounds by colour; those texts are read, never written.
constexpr json::EnumText<ReaderBackground> kBackgroundTexts[] = {
    {ReaderBackground::System, "system"},
    {ReaderBackground::System, "theme", kAlias},
    {ReaderBackground::Light, "light"},
    {ReaderBackground::Light, "white", kAlias},
    {ReaderBackground::Dark, "dark"},
    {ReaderBackground::Dark, "black", kAlias},
    {ReaderBackground::Dark, "gray", kAlias},
};
// Seven texts stand for three values, so a file is normalised by a read and a write: "gray" is
// read as Dark and comes back as "dark".
constexpr json::Enum<ReaderBackground> kBackground{kBackgroundTexts};

// The row order is the order in which keys are written and in which an array of plain values is
// read. A missing key leaves the member at its default, which for the filter means no change to
// the page.
constexpr json::Field kFilterFields[] = {
    json::field<&PageFilter::brightness>("brightness", Absence::Default),
    json::field<&PageFilter::contrast>("contrast", Absence::Default),
    json::field<&PageFilter::grayscale>("grayscale", Absence::Default),
    json::field<&PageFilter::sepia>("sepia", Absence::Default),
    json::field<&PageFilter::invert>("invert", Absence::Default),
};
constexpr json::Record<PageFilter> kFilter{.name = "PageFilter", .fields = kFilterFields};

// Must keep the order of the members in ReaderSettings. Since an array of values is matched by
// position, a row put in the middle would shift the meaning of the values after it, while one
// added at the end leaves shorter arrays readable. Absence::Default on every row is what lets a
// file written before a setting existed still read.
constexpr json::Field kSettingsFields[] = {
    json::field<&ReaderSettings::mode>("mode", Absence::Default),
    json::field<&ReaderSettings::direction>("direction", Absence::Default),
    json::field<&ReaderSettings::fit>("fit", Absence::Default),
    json::field<&ReaderSettings::spread>("spread", Absence::Default),
    json::field<&ReaderSettings::spread_when_wide>("spread_when_wide", Absence::Default),
    json::field<&ReaderSettings::max_width_percent>("max_width_percent", Absence::Default),
    json::field<&ReaderSettings::page_gap>("page_gap", Absence::Default),
    json::field<&ReaderSettings::preload_ahead>("preload_ahead", Absence::Default),
    json::field<&ReaderSettings::click_to_turn>("click_to_turn", Absence::Default),
    json::field<&ReaderSettings::arrows_turn_in_strip>("arrows_turn_in_strip", Absence::Default),
    json::field<&ReaderSettings::scroll_step>("scroll_step", Absence::Default),
    json::field<&ReaderSettings::wheel_step>("wheel_step", Absence::Default),
    json::field<&ReaderSettings::reset_scroll_on_turn>("reset_scroll_on_turn", Absence::Default),
    json::field<&ReaderSettings::show_page_rail>("show_page_rail", Absence::Default),
    json::field<&ReaderSettings::show_page_number>("show_page_number", Absence::Default),
    json::field<&ReaderSettings::show_turn_hints>("show_turn_hints", Absence::Default),
    json::field<&ReaderSettings::auto_hide_controls>("auto_hide_controls", Absence::Default),
    json::field<&ReaderSettings::detect_wide_pages>("detect_wide_pages", Absence::Default),
    json::field<&ReaderSettings::suggest_webtoon>("suggest_webtoon", Absence::Default),
    json::field<&ReaderSettings::match_series>("match_series", Absence::Default),
    json::field<&ReaderSettings::auto_scroll_speed>("auto_scroll_speed", Absence::Default),
    json::field<&ReaderSettings::background>("background", Absence::Default),
    json::field<&ReaderSettings::trim_margins>("trim_margins", Absence::Default),
    json::field<&ReaderSettings::split_wide>("split_wide", Absence::Default),
    json::field<&ReaderSettings::dim>("dim", Absence::Default),
    json::field<&ReaderSettings::warmth>("warmth", Absence::Default),
    json::field<&ReaderSettings::filter>("filter", Absence::Default),
};
constexpr json::Record<ReaderSettings> kSettings{.name = "ReaderSettings",
                                                 .fields = kSettingsFields};

// Uses the enumeration's value as an index, so each name list has to follow the declaration order,
// with values from 0 and no gaps. SpreadMode::DoubleOffset is 2 and picks the third name.
template <std::size_t N, class E>
std::string name_of(const std::array<std::string_view, N>& names, E value) {
  // The underlying type is unsigned, so a single upper bound is enough. A value cast from an
  // outside number gives "?" and no read past the array.
  const auto i = static_cast<std::size_t>(value);
  return std::string(i < N ? names[i] : "?");
}

// The sizes are written out: a name too many does not compile, but a name too few leaves an empty
// text at the end.
constexpr std::array<std::string_view, 3> kModeNames = {"Paged", "Vertical", "Webtoon"};
constexpr std::array<std::string_view, 2> kDirectionNames = {"LeftToRight", "RightToLeft"};
constexpr std::array<std::string_view, 7> kFitNames = {
    "Original", "LimitAll", "LimitWidth", "LimitHeight", "StretchAll", "StretchWidth",
    "StretchHeight"};
constexpr std::array<std::string_view, 4> kSpreadNames = {"Single", "Double", "DoubleOffset",
                                                          "Auto"};
// Three names against seven rows in kBackgroundTexts, because aliases are only texts and not
// values of their own.
constexpr std::array<std::string_view, 3> kBackgroundNames = {"System", "Light", "Dark"};

}  // namespace

// The separator keeps pairs apart that would otherwise join to the same text: "a" with "bc" and
// "ab" with "c" differ by where U+001F stands. This holds as long as the source id does not
// contain that character, since nothing is escaped. Saved records are found by this key, so
// changing its form would cut them off from their titles.
std::string title_settings_key(std::string_view source_id, std::string_view manga_id) {
  std::string key;
  // The 1 is for the separator, so the key is built with at most one allocation.
  key.reserve(source_id.size() + 1 + manga_id.size());
  key += source_id;
  key += '\x1f';
  key += manga_id;
  return key;
}

// Works on a copy, so the record passed in keeps the user's own choice and can be adjusted again
// for another series.
ReaderSettings adjust_for_series(const ReaderSettings& settings,
                                 std::optional<records::MangaFormat> format) {
  ReaderSettings out = settings;
  // An unknown format is no reason to guess: the copy goes back as it is, just as with
  // match_series off.
  if (!settings.match_series || !format) return out;
  switch (*format) {
    // Only the webtoon layout is replaced; Vertical is left as chosen. A record with Webtoon and
    // LeftToRight becomes Paged and RightToLeft, one with Vertical stays Vertical and only changes
    // direction.
    case records::MangaFormat::Manga:
      out.direction = ReadingDirection::RightToLeft;
      if (out.mode == ReaderMode::Webtoon) out.mode = ReaderMode::Paged;
      break;
    case records::MangaFormat::Webtoon:
      // The direction is not touched.
      out.mode = ReaderMode::Webtoon;
      break;
    case records::MangaFormat::Comic:
      out.direction = ReadingDirection::LeftToRight;
      if (out.mode == ReaderMode::Webtoon) out.mode = ReaderMode::Paged;
      break;
  }
  // The switch has no default case, so a format without a case of its own would end up here with
  // the settings unchanged.
  return out;
}

// Appends, so text already in `out` stays in front of the record.
void write_reader_settings(const ReaderSettings& settings, std::string& out) {
  out += json::write(settings);
}

void write_reader_settings_pretty(const ReaderSettings& settings, std::string& out,
                                  std::string_view indent, int depth) {
  out += json::write_indented(settings, indent, depth);
}

// The codec for ReaderSettings calls this function, so it has to read through the table. Going
// through json::read or the codec here would call itself without end.
bool parse_reader_settings(json::Reader& in, ReaderSettings& out) {
  return kSettings.read(in, out);
}

bool parse_page_filter(json::Reader& in, PageFilter& out) { return kFilter.read(in, out); }

// Unlike parse_reader_settings, this takes a complete text and returns the error itself instead of
// leaving it in a reader.
std::expected<ReaderSettings, json::Error> reader_settings_from_json(std::string_view text) {
  return json::read<ReaderSettings>(text);
}

// The result is either the whole map or an error, so one record that cannot be read costs the
// caller the records of all titles in that text.
std::expected<ReaderSettingsByTitle, json::Error> parse_reader_settings_by_title(
    std::string_view text) {
  return json::read<ReaderSettingsByTitle>(text);
}

std::string debug_text(ReaderMode value) { return name_of(kModeNames, value); }
std::string debug_text(ReadingDirection value) { return name_of(kDirectionNames, value); }
std::string debug_text(PageFit value) { return name_of(kFitNames, value); }
std::string debug_text(SpreadMode value) { return name_of(kSpreadNames, value); }
std::string debug_text(ReaderBackground value) { return name_of(kBackgroundNames, value); }

// The DebugStruct is a temporary that writes into `out` and is gone at the end of the statement,
// before `out` is returned.
std::string debug_text(const PageFilter& f) {
  std::string out;
  records::DebugStruct(out, "PageFilter")
      .field("brightness", f.brightness)
      .field("contrast", f.contrast)
      .field("grayscale", f.grayscale)
      .field("sepia", f.sepia)
      .field("invert", f.invert)
      .finish();
  return out;
}

// The fields are listed by hand and not taken from kSettingsFields, so a new setting is missing
// from the logs until it is added here as well.
std::string debug_text(const ReaderSettings& s) {
  std::string out;
  records::DebugStruct(out, "ReaderSettings")
      .field("mode", s.mode)
      .field("direction", s.direction)
      .field("fit", s.fit)
      .field("spread", s.spread)
      .field("spread_when_wide", s.spread_when_wide)
      .field("max_width_percent", s.max_width_percent)
      .field("page_gap", s.page_gap)
      .field("preload_ahead", s.preload_ahead)
      .field("click_to_turn", s.click_to_turn)
      .field("arrows_turn_in_strip", s.arrows_turn_in_strip)
      .field("scroll_step", s.scroll_step)
      .field("wheel_step", s.wheel_step)
      .field("reset_scroll_on_turn", s.reset_scroll_on_turn)
      .field("show_page_rail", s.show_page_rail)
      .field("show_page_number", s.show_page_number)
      .field("show_turn_hints", s.show_turn_hints)
      .field("auto_hide_controls", s.auto_hide_controls)
      .field("detect_wide_pages", s.detect_wide_pages)
      .field("suggest_webtoon", s.suggest_webtoon)
      .field("match_series", s.match_series)
      .field("auto_scroll_speed", s.auto_scroll_speed)
      .field("background", s.background)
      .field("trim_margins", s.trim_margins)
      .field("split_wide", s.split_wide)
      .field("dim", s.dim)
      .field("warmth", s.warmth)
      .field("filter", s.filter)
      .finish();
  return out;
}

}  // namespace velpra::settings

// The codecs belong to velpra::json, so they are defined after the settings namespace is closed.
// The tables sit in an unnamed namespace but can still be named as velpra::settings::kMode within
// this file.
VELPRA_JSON_DEFINE_CODEC(velpra::settings::ReaderMode, velpra::settings::kMode)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::ReadingDirection, velpra::settings::kDirection)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::PageFit, velpra::settings::kFit)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::SpreadMode, velpra::settings::kSpread)
VELPRA_JSON_DEFINE_CODEC(velpra::settings::ReaderBackground, velpra::settings::kBackground)

static_assert(velpra::json::detail::belongs(velpra::settings::kFilter));
// Checked at compile time, which the constexpr tables make possible, so a table that fails stops
// the build.
static_assert(velpra::json::detail::belongs(velpra::settings::kSettings));
bool velpra::json::Codec<velpra::settings::PageFilter>::read(Reader& in,
                                                             settings::PageFilter& out) {
  return settings::parse_page_filter(in, out);
}
// Uses the same table as reading, so the keys written and the keys understood cannot drift apart.
void velpra::json::Codec<velpra::settings::PageFilter>::write(Writer& out,
                                                              const settings::PageFilter& value) {
  settings::kFilter.write(out, value);
}
bool velpra::json::Codec<velpra::settings::ReaderSettings>::read(Reader& in,
                                                                 settings::ReaderSettings& out) {
  return settings::parse_reader_settings(in, out);
}
// write_reader_settings and its indented form reach the table through json::write and
// json::write_indented; calling either of them from here would go round in a circle.
void velpra::json::Codec<velpra::settings::ReaderSettings>::write(
    Writer& out, const settings::ReaderSettings& value) {
  settings::kSettings.write(out, value);
}
