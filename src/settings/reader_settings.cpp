#include "src/settings/reader_settings.h"

#include <array>

#include "src/records/debug_text.h"

namespace velpra::settings {
namespace {

template <std::size_t N, class E>
std::string name_of(const std::array<std::string_view, N>& names, E value) {
  const auto i = static_cast<std::size_t>(value);
  return std::string(i < N ? names[i] : "?");
}

constexpr std::array<std::string_view, 3> kModeNames = {"Paged", "Vertical", "Webtoon"};
constexpr std::array<std::string_view, 2> kDirectionNames = {"LeftToRight", "RightToLeft"};
constexpr std::array<std::string_view, 7> kFitNames = {
    "Original", "LimitAll", "LimitWidth", "LimitHeight", "StretchAll", "StretchWidth",
    "StretchHeight"};
constexpr std::array<std::string_view, 4> kSpreadNames = {"Single", "Double", "DoubleOffset",
                                                          "Auto"};
constexpr std::array<std::string_view, 3> kBackgroundNames = {"System", "Light", "Dark"};

}  // namespace

std::string title_settings_key(std::string_view source_id, std::string_view manga_id) {
  std::string key;
  key.reserve(source_id.size() + 1 + manga_id.size());
  key += source_id;
  key += '\x1f';
  key += manga_id;
  return key;
}

ReaderSettings adjust_for_series(const ReaderSettings& settings,
                                 std::optional<records::MangaFormat> format) {
  ReaderSettings out = settings;
  if (!settings.match_series || !format) return out;
  switch (*format) {
    case records::MangaFormat::Manga:
      out.direction = ReadingDirection::RightToLeft;
      if (out.mode == ReaderMode::Webtoon) out.mode = ReaderMode::Paged;
      break;
    case records::MangaFormat::Webtoon:
      out.mode = ReaderMode::Webtoon;
      break;
    case records::MangaFormat::Comic:
      out.direction = ReadingDirection::LeftToRight;
      if (out.mode == ReaderMode::Webtoon) out.mode = ReaderMode::Paged;
      break;
  }
  return out;
}

std::string debug_text(ReaderMode value) { return name_of(kModeNames, value); }
std::string debug_text(ReadingDirection value) { return name_of(kDirectionNames, value); }
std::string debug_text(PageFit value) { return name_of(kFitNames, value); }
std::string debug_text(SpreadMode value) { return name_of(kSpreadNames, value); }
std::string debug_text(ReaderBackground value) { return name_of(kBackgroundNames, value); }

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
