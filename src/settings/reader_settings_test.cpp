#include "src/settings/reader_settings.h"

#include <gtest/gtest.h>

namespace velpra::settings {
namespace {

using records::MangaFormat;

TEST(ReaderSettings, TitleKeyJoinsTheIdsWithTheUnitSeparator) {
  EXPECT_EQ(title_settings_key("local", "abc"), std::string("local\x1f" "abc"));
  EXPECT_EQ(title_settings_key(" a", ""), std::string(" a\x1f"));
  EXPECT_NE(title_settings_key("ab", "c"), title_settings_key("a", "bc"));
}

TEST(ReaderSettings, SeriesAdjustmentChangesOnlyModeAndDirection) {
  struct Case {
    bool match_series;
    std::optional<MangaFormat> format;
    ReaderMode mode;
    ReadingDirection direction;
    ReaderMode want_mode;
    ReadingDirection want_direction;
  } cases[] = {
      {true, MangaFormat::Manga, ReaderMode::Webtoon, ReadingDirection::LeftToRight,
       ReaderMode::Paged, ReadingDirection::RightToLeft},
      {true, MangaFormat::Manga, ReaderMode::Vertical, ReadingDirection::LeftToRight,
       ReaderMode::Vertical, ReadingDirection::RightToLeft},
      {true, MangaFormat::Webtoon, ReaderMode::Paged, ReadingDirection::RightToLeft,
       ReaderMode::Webtoon, ReadingDirection::RightToLeft},
      {true, MangaFormat::Comic, ReaderMode::Webtoon, ReadingDirection::RightToLeft,
       ReaderMode::Paged, ReadingDirection::LeftToRight},
      {true, std::nullopt, ReaderMode::Webtoon, ReadingDirection::RightToLeft,
       ReaderMode::Webtoon, ReadingDirection::RightToLeft},
      {false, MangaFormat::Manga, ReaderMode::Webtoon, ReadingDirection::LeftToRight,
       ReaderMode::Webtoon, ReadingDirection::LeftToRight},
  };
  for (const auto& c : cases) {
    ReaderSettings s;
    s.match_series = c.match_series;
    s.mode = c.mode;
    s.direction = c.direction;
    s.page_gap = 40;
    s.filter.sepia = true;
    ReaderSettings want = s;
    want.mode = c.want_mode;
    want.direction = c.want_direction;
    EXPECT_EQ(adjust_for_series(s, c.format), want) << debug_text(s);
  }
}

TEST(ReaderSettings, EqualityCoversTheFilter) {
  ReaderSettings a;
  ReaderSettings b;
  EXPECT_EQ(a, b);
  b.filter.brightness = -5;
  EXPECT_NE(a, b);
  EXPECT_NE(debug_text(b).find("filter: PageFilter { brightness: -5,"), std::string::npos);
}

}  // namespace
}  // namespace velpra::settings
