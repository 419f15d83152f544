#pragma once
// How the reader lays out and turns pages: the default record (settings key "reader-settings")
// and one record per title that keeps its own (key "reader-settings-by-title").

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.h"
#include "src/records/manga_format.h"

namespace velpra::settings {

enum class ReaderMode : std::uint8_t {
  Paged,     // "paged": one view of pages at a time
  Vertical,  // "vertical": pages scroll in one column
  Webtoon,   // "webtoon": the strip layout for chapters made of long strips
};

enum class ReadingDirection : std::uint8_t {
  LeftToRight,  // "left_to_right"
  RightToLeft,  // "right_to_left"
};

enum class PageFit : std::uint8_t {
  Original,       // "original": the page at its own size
  LimitAll,       // "limit_all": fitted to the screen
  LimitWidth,     // "limit_width"
  LimitHeight,    // "limit_height"
  StretchAll,     // "stretch_all": stretched to the screen
  StretchWidth,   // "stretch_width"
  StretchHeight,  // "stretch_height"
};

enum class SpreadMode : std::uint8_t {
  Single,        // "single": one page per view
  Double,        // "double": pages paired two by two from the first
  DoubleOffset,  // "double_offset": the first page alone, the rest paired
  Auto,          // "auto": paired by what is known of each page, as Double when nothing is
};

// "theme" is also read as System, "white" as Light, "black" and "gray" as Dark.
enum class ReaderBackground : std::uint8_t {
  System,  // "system": follows the system's light or dark appearance
  Light,   // "light"
  Dark,    // "dark"
};

// The colour filters; every field 0 or false leaves pages unchanged.
struct PageFilter {
  std::int8_t brightness = 0;  // in use -50 to 50 in steps of 5
  std::int8_t contrast = 0;    // in use -50 to 50 in steps of 5
  bool grayscale = false;
  bool sepia = false;
  bool invert = false;
  friend bool operator==(const PageFilter&, const PageFilter&) = default;
};

// The fields in the order their keys are written; a missing key takes the default given here.
// The record takes any value of a field's type; "in use" names what the reader's panel offers.
struct ReaderSettings {
  ReaderMode mode = ReaderMode::Paged;
  ReadingDirection direction = ReadingDirection::LeftToRight;
  PageFit fit = PageFit::LimitAll;
  SpreadMode spread = SpreadMode::Single;
  bool spread_when_wide = true;             // pair pages only while the view is wider than tall
  std::uint8_t max_width_percent = 100;     // in use 10 to 100 in steps of 5
  std::uint16_t page_gap = 16;              // pixels; in use 0 to 64 in steps of 2
  std::uint8_t preload_ahead = 3;           // in use 1 to 10
  bool click_to_turn = true;                // a click on the left or right third turns
  bool arrows_turn_in_strip = false;        // Left and Right jump pages in vertical layouts
  std::uint16_t scroll_step = 80;           // pixels; in use 20 to 400 in steps of 10
  std::uint16_t wheel_step = 120;           // pixels; in use 40 to 600 in steps of 20
  bool reset_scroll_on_turn = true;         // a page turned to starts at its top
  bool show_page_rail = true;
  bool show_page_number = true;
  bool show_turn_hints = true;
  bool auto_hide_controls = true;
  bool detect_wide_pages = true;            // a wide page is never paired
  bool suggest_webtoon = true;
  bool match_series = true;                 // adjust_for_series applies
  std::uint16_t auto_scroll_speed = 120;    // pixels per second
  ReaderBackground background = ReaderBackground::System;
  bool trim_margins = false;
  bool split_wide = false;
  std::uint8_t dim = 0;                     // percent; in use 0 to 80 in steps of 5
  std::uint8_t warmth = 0;                  // percent; in use 0 to 60 in steps of 5
  PageFilter filter;
  friend bool operator==(const ReaderSettings&, const ReaderSettings&) = default;
};

// The per-title records, keyed by title_settings_key and ordered by the keys' bytes.
using ReaderSettingsByTitle = std::map<std::string, ReaderSettings>;

// The title key: the source id, U+001F, the manga id, each unchanged.
std::string title_settings_key(std::string_view source_id, std::string_view manga_id);

// The record adjusted to how the series is made: with match_series on and a known format,
// Manga reads right to left, Comic left to right, and both leave the webtoon layout for paged;
// Webtoon takes the webtoon layout and keeps the direction. Otherwise unchanged.
ReaderSettings adjust_for_series(const ReaderSettings& settings,
                                 std::optional<records::MangaFormat> format);

// JSON: an object with the 27 keys in field order (the filter nested with its five), every key
// always written. Readers (json::Codec<ReaderSettings>) take the keys in any order, give missing
// ones their defaults ("{}" is the default record), skip unknown ones and refuse a key given
// twice, a value of the wrong type or width, and an unknown enumeration text; an array of up to
// 27 values in field order reads too. Enumerations are their lower-case texts.
void write_reader_settings(const ReaderSettings& settings, std::string& out);
// The indented layout: one key per line, `indent` repeated per level, starting at `depth`.
void write_reader_settings_pretty(const ReaderSettings& settings, std::string& out,
                                  std::string_view indent = "  ", int depth = 0);
// One record, or its filter, from where `in` stands, leaving `in` after it; false on a failure,
// which `in` then holds. Every read of the records goes through them.
bool parse_reader_settings(json::Reader& in, ReaderSettings& out);
bool parse_page_filter(json::Reader& in, PageFilter& out);
// The whole text is one record; only whitespace may follow.
std::expected<ReaderSettings, json::Error> reader_settings_from_json(std::string_view text);
// The whole text is one object of title keys to records; a key given twice keeps the later one.
std::expected<ReaderSettingsByTitle, json::Error> parse_reader_settings_by_title(
    std::string_view text);

// The variant's name, for diagnostic texts (Paged, LeftToRight, …).
std::string debug_text(ReaderMode value);
std::string debug_text(ReadingDirection value);
std::string debug_text(PageFit value);
std::string debug_text(SpreadMode value);
std::string debug_text(ReaderBackground value);
// "ReaderSettings { mode: Paged, … }".
std::string debug_text(const PageFilter& filter);
std::string debug_text(const ReaderSettings& settings);

}  // namespace velpra::settings

VELPRA_JSON_CODEC(velpra::settings::ReaderMode);
VELPRA_JSON_CODEC(velpra::settings::ReadingDirection);
VELPRA_JSON_CODEC(velpra::settings::PageFit);
VELPRA_JSON_CODEC(velpra::settings::SpreadMode);
VELPRA_JSON_CODEC(velpra::settings::ReaderBackground);
VELPRA_JSON_CODEC(velpra::settings::PageFilter);
VELPRA_JSON_CODEC(velpra::settings::ReaderSettings);
