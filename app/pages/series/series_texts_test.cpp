// The series page's pure pieces: the head's texts, which chapters its buttons open, the rows'
// texts, the chapter filter and the library look-alikes.
#include "app/pages/series/series_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pages/series/hero.h"
#include "app/pages/series/lookalikes.h"
#include "src/net/title_match.h"
#include "src/records/duplicate_records.h"

namespace velpra::ui::pages::series {
namespace {

records::Chapter chapter(std::string id, std::string number, std::string title = {}) {
  records::Chapter c;
  c.id = records::ChapterId{std::move(id)};
  c.number = std::move(number);
  c.title = std::move(title);
  return c;
}

// Ids and numbers count from 1 while vector positions count from 0, so "c5" sits at position 4.
// The position expectations in the tests below depend on that offset.
std::vector<records::Chapter> numbered(int count) {
  std::vector<records::Chapter> chapters;
  for (int i = 1; i <= count; ++i) {
    chapters.push_back(chapter("c" + std::to_string(i), std::to_string(i)));
  }
  return chapters;
}

// Each case pairs a raw description with the paragraphs it must become. A single line break joins
// its neighbours with a space, a blank line or a doubled break starts a new paragraph, and a
// description made of rules alone yields no paragraph, not an empty one.
TEST(SeriesSynopsis, CleansEachFormSourcesSend) {
  struct Case {
    std::string description;
    std::vector<std::string> paragraphs;
  };
  const std::string long_180(180, 'a');
  const Case cases[] = {
      {"one<br>two", {"one two"}},
      {"one<br><br>two", {"one", "two"}},
      {"one\r\n\r\ntwo", {"one", "two"}},
      {"## Heading\n\nBody", {"Heading", "Body"}},
      {"see [the site](https://x.test) now", {"see the site now"}},
      {"a [dangling link", {"a [dangling link"}},
      {"**bold** and __under__ but a*b stays", {"bold and under but a*b stays"}},
      {"---\n***\n===\nkept\n- a dash line", {"kept - a dash line"}},
      {"Tom &amp;<br>Jerry", {"Tom & Jerry"}},
      {"", {}},
      {"---\n\n\n___", {}},
      // Lines that clean down to nothing are joined like the others.
      {"#\nBody", {" Body"}},
      {"a\n[](https://x.test)\nb", {"a  b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_synopsis(c.description), c.paragraphs) << c.description;
  }
  // The limit is inclusive: one paragraph of 180 characters is still short, and 181 is long. Two
  // paragraphs count as long even with one letter each.
  const std::vector<std::string> at_180{long_180};
  const std::vector<std::string> at_181{long_180 + "b"};
  EXPECT_FALSE(synopsis_is_long(at_180));
  EXPECT_TRUE(synopsis_is_long(at_181));
  EXPECT_TRUE(synopsis_is_long(std::vector<std::string>{"a", "b"}));
}

// Below ten hours leftover seconds are dropped, so 35,999 s reads 9 h 59 min. From 36,000 s on the
// text has whole hours, rounded to the nearest: 37,799 s is just under 10.5 h and stays 10 h,
// while 37,800 s is exactly 10.5 h and becomes 11 h.
TEST(SeriesHeadTexts, DurationsPacesEstimatesAndCredits) {
  const std::pair<std::uint64_t, std::string_view> durations[] = {
      {0, "0 min"},       {59, "0 min"},         {3'599, "59 min"},      {3'600, "1 h"},
      {3'660, "1 h 1 min"}, {5'400, "1 h 30 min"}, {35'999, "9 h 59 min"}, {36'000, "10 h"},
      {37'799, "10 h"},   {37'800, "11 h"},
  };
  for (const auto& [seconds, text] : durations) {
    EXPECT_EQ(format_reading_duration(seconds), text) << seconds;
  }
  EXPECT_EQ(parse_source_kind("guya"), 1);
  EXPECT_EQ(parse_source_kind("mangakatana"), 5);
  EXPECT_EQ(parse_source_kind("Guya"), 0);
  EXPECT_EQ(parse_source_kind("mangadex"), 0);

  // The pace is shown to the nearest quarter: 1.4 lies 0.10 from 1.5 and 0.15 from 1.25, so it
  // reads 1.5. The singular goes by the rounded value, which is why 1.1 gives "1 chapter".
  EXPECT_EQ(format_pace(0.1f), "0 chapters");
  EXPECT_EQ(format_pace(1.1f), "1 chapter");
  EXPECT_EQ(format_pace(1.4f), "1.5 chapters");
  EXPECT_EQ(format_pace(2.2f), "2.25 chapters");
  EXPECT_EQ(format_pace(2.9f), "3 chapters");

  // The arguments are the chapters left and the chapters read per week. 10 at 3 a week take about
  // 23 days, told in weeks; 10 at 7 a week take 10 days, told in days; 100 at 0.5 a week take 200
  // weeks, close to 4 years.
  EXPECT_EQ(caught_up_estimate(10, 3), "in 3 weeks");
  EXPECT_EQ(caught_up_estimate(1, 7), "in a day");
  EXPECT_EQ(caught_up_estimate(10, 7), "in 10 days");
  EXPECT_EQ(caught_up_estimate(100, 1), "in 23 months");
  EXPECT_EQ(caught_up_estimate(100, 0.5f), "in 4 years");
  // The quotient here is 1e39 weeks, beyond the largest float of about 3.4e38, so the estimate has
  // to be capped before it becomes a whole number.
  EXPECT_EQ(caught_up_estimate(1'000'000'000, 1e-30f), "in 11767034 years") << "saturates";

  records::Manga manga;
  manga.authors = {"A", "B"};
  manga.artists = {"B", "C"};
  EXPECT_EQ(credits_line(manga), "A, B, C");
  EXPECT_EQ(credits_line(records::Manga{}), "");
  EXPECT_EQ(shelves_trigger_text(0), "Shelves");
  EXPECT_EQ(shelves_trigger_text(1), "On 1 shelf");
  EXPECT_EQ(shelves_trigger_text(2), "On 2 shelves");
  // The head's and the toolbar's chapter count: the singular for exactly one.
  EXPECT_EQ(chapter_count_text(0), "0 chapters");
  EXPECT_EQ(chapter_count_text(1), "1 chapter");
  EXPECT_EQ(chapter_count_text(2), "2 chapters");
  // A quarter of the given size up to a cap: 112 / 4 = 28, but 190 / 4 = 47.5 is held at 32.
  EXPECT_EQ(cover_placeholder_icon_size(56), 14);
  EXPECT_EQ(cover_placeholder_icon_size(112), 28);
  EXPECT_EQ(cover_placeholder_icon_size(190), 32);
}

// "gone" is marked read but is not in the list. Taking the size of the read set would give 2 read
// and 1 unread instead of 1 and 2.
TEST(SeriesHeadTexts, ReadChaptersOutsideTheListDoNotCount) {
  records::SeriesState state;
  state.read = {records::ChapterId{"c1"}, records::ChapterId{"gone"}};
  EXPECT_EQ(read_in_list(numbered(3), state.read), 1u);
  const auto counts = toolbar_counts(numbered(3), state);
  EXPECT_EQ(counts.unread, 2u);
}

// The chapters left to download skip the read ones and those downloaded completely, in list order;
// the toolbar counts the same ones.
TEST(SeriesHeadTexts, TheToolbarCountsLeaveOutReadAndCompletelyDownloadedChapters) {
  records::SeriesState state;
  state.read = {records::ChapterId{"c1"}};
  state.downloads.resize(3);
  state.downloads[0].chapter_id = {"c2"};
  state.downloads[0].status = records::DownloadStatus::Complete;
  state.downloads[1].chapter_id = {"c3"};
  state.downloads[1].status = records::DownloadStatus::Paused;
  state.downloads[2].chapter_id = {"gone"};
  state.downloads[2].status = records::DownloadStatus::Complete;
  // Of c1 to c4, c1 is read, which leaves 3 unread. Of those, c2 is complete, so c3 and c4 remain:
  // a paused download still counts as one to fetch, and the record for "gone" subtracts nothing.
  const auto chapters = numbered(4);
  const auto counts = toolbar_counts(chapters, state);
  EXPECT_EQ(counts.unread, 3u);
  EXPECT_EQ(counts.to_download, 2u);
}

// The buttons hold positions in the chapter list, not ids. A saved chapter that is in the list
// gives resume; with none, or with one that is missing, the offer is start. first_unread is added
// when something has been read and an unread chapter remains that resume does not already open.
TEST(SeriesReadingButtons, OpenTheChaptersTheHeadPromises) {
  struct Case {
    std::string_view name;
    std::vector<std::string> read;
    std::optional<std::string> saved;
    ReadingButtons expected;
  };
  const Case cases[] = {
      {"nothing read, no position", {}, std::nullopt, {.start = 0}},
      {"saved chapter missing", {}, "gone", {.start = 0}},
      {"continue equals first unread", {"c1", "c2", "c3", "c4"}, "c5", {.resume = 4}},
      {"an earlier chapter unread", {"c1", "c3", "c4"}, "c5", {.resume = 4, .first_unread = 1}},
      {"everything read",
       {"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9", "c10"},
       "c10",
       {.resume = 9}},
      {"read without a position", {"c2"}, std::nullopt, {.start = 0, .first_unread = 0}},
  };
  const auto chapters = numbered(10);
  for (const auto& c : cases) {
    records::SeriesState state;
    for (const auto& id : c.read) state.read.insert(records::ChapterId{id});
    if (c.saved) state.progress = records::ReadingProgress{.chapter_id = records::ChapterId{*c.saved}};
    EXPECT_EQ(reading_buttons(chapters, state), c.expected) << c.name;
  }
  // An empty list leaves nothing to open, so not even start is set.
  EXPECT_EQ(reading_buttons({}, records::SeriesState{}), ReadingButtons{});
}

// The cap applies to the chips made, not to the bookmarks looked at. "gone" is skipped without
// using a place, c1 to c12 fill the twelve and c13 is cut, so the last chip is position 11; had
// the skipped one counted, it would be 10.
TEST(SeriesBookmarkChips, TwelveListedBookmarksSkippedOnesDoNotCount) {
  const auto chapters = numbered(20);
  std::vector<records::PageBookmark> bookmarks;
  bookmarks.push_back({records::ChapterId{"gone"}, 3, 0});
  for (int i = 1; i <= 13; ++i) {
    bookmarks.push_back({records::ChapterId{"c" + std::to_string(i)}, 0, 0});
  }
  const auto chips = series_bookmark_chips(chapters, bookmarks);
  ASSERT_EQ(chips.size(), 12u);
  EXPECT_EQ(chips.front().chapter, 0u);
  // Bookmarks store pages from 0 and chips show them from 1.
  EXPECT_EQ(chips.front().page, 1u);
  EXPECT_EQ(chips.front().label, "Ch. 1 \xC2\xB7 p. 1");
  EXPECT_EQ(chips.back().chapter, 11u);
}

// A blank number shows as an em dash. Volumes such as N/A, NONE or a lone dash mean no volume and
// leave the meta line empty; the parts that do exist are joined with a middle dot.
TEST(SeriesChapterRows, TextsOfNumberVolumeGroupsAndAge) {
  struct Case {
    std::string number;
    std::optional<std::string> volume;
    std::vector<std::string> groups;
    std::string want_number;
    std::string want_meta;
  };
  const Case cases[] = {
      {"  ", std::nullopt, {}, "\xE2\x80\x94", ""},
      {"1", "N/A", {}, "1", ""},
      {"1", "NONE", {}, "1", ""},
      {"1", " - ", {}, "1", ""},
      {"1", " 3 ", {}, "1", "Volume 3"},
      {" 2 ", std::nullopt, {"Beta", "Alpha"}, "2", "Alpha, Beta"},
      {"2", "1", {"Beta"}, "2", "Volume 1 \xC2\xB7 Beta"},
  };
  for (const auto& c : cases) {
    auto ch = chapter("c", c.number);
    ch.volume = c.volume;
    // Beta goes in before Alpha, so the expected "Alpha, Beta" shows name order. An empty page
    // list is enough, as the meta line uses the group's name.
    for (const auto& g : c.groups) ch.groups[g] = records::GroupPages(std::vector<records::Page>{});
    const auto texts = chapter_row_texts(ch, 1'000'000);
    EXPECT_EQ(texts.number, c.want_number) << c.number;
    EXPECT_EQ(texts.meta, c.want_meta) << c.number;
  }
  auto dated = chapter("c", "1");
  dated.published_at_unix = 1'000'000 - 3 * 3'600;
  EXPECT_EQ(chapter_row_texts(dated, 1'000'000).meta, "3 hours ago");
}

// The filter is a substring match, so "Ch. 1" finds chapters 1, 10, 11 and 12 at positions 0, 9,
// 10 and 11. A filter of blanks normalizes to nothing and keeps the whole list.
TEST(SeriesChapterFilter, ContainsOverLabelsAndGroupsInDisplayOrder) {
  auto chapters = numbered(12);
  chapters[4].groups["Night Scans"] = records::GroupPages(std::vector<records::Page>{});
  EXPECT_EQ(filter_chapters(chapters, normalize_chapter_filter("Ch. 1"), false),
            (std::vector<std::size_t>{0, 9, 10, 11}));
  EXPECT_EQ(filter_chapters(chapters, normalize_chapter_filter(" \t "), false).size(), 12u);
  EXPECT_EQ(filter_chapters(chapters, normalize_chapter_filter("NIGHT scans"), false),
            (std::vector<std::size_t>{4}));
  // The filter is the caller's to normalize: an upper-case one meets only lower-cased texts.
  EXPECT_EQ(filtered_chapter_positions(chapters, "night"), (std::vector<std::size_t>{4}));
  EXPECT_TRUE(filtered_chapter_positions(chapters, "Night").empty());
  // Newest first reverses the order of the answer, but the values are still positions in the list
  // as passed in.
  const auto newest = filter_chapters(numbered(3), "", true);
  EXPECT_EQ(newest, (std::vector<std::size_t>{2, 1, 0}));
}

// A library row of `source`/`id` titled `title` by `author`, compared as the duplicates fetch
// compares it.
std::pair<records::LibraryEntry, records::duplicates::Series> library_row(
    std::string source, std::string id, std::string title, std::string author,
    std::optional<std::uint64_t> mal = std::nullopt) {
  records::LibraryEntry entry;
  entry.manga.id = records::MangaId{std::move(id)};
  entry.manga.title = std::move(title);
  entry.manga.authors = {std::move(author)};
  entry.manga.attribution.source = records::SourceId{std::move(source)};
  return {entry, net::series_match_profile(entry.manga, mal)};
}

TEST(SeriesLookalikes, ScoresSkipsAndKeepsLibraryOrder) {
  records::Manga series;
  series.id = records::MangaId{"m"};
  series.title = "Blue Period";
  series.authors = {"Yamaguchi Tsubasa"};
  series.attribution.source = records::SourceId{"mangadex"};
  const records::SeriesRef key = records::series_ref(series);

  records::Duplicates data;
  data.entries.push_back(library_row("mangadex", "same-source", "Blue Period", "Yamaguchi"));
  data.entries.push_back(library_row("guya", "other-mal", "Blue Period", "Yamaguchi Tsubasa", 2));
  data.entries.push_back(library_row("danke", "same-mal", "Something Else", "Nobody", 1));
  data.entries.push_back(library_row("weebcentral", "strangers", "Blue Period", "Someone Other"));
  data.entries.push_back(
      library_row("mangakatana", "dismissed", "Blue Period", "Yamaguchi Tsubasa"));
  data.facts.mal_ids[key] = 1;
  // canonical_pair puts the two keys in one fixed order, so it does not matter that the series
  // comes second here and first in the later insert.
  data.facts.dismissed.insert(records::duplicates::canonical_pair(
      records::SeriesRef{records::SourceId{"mangakatana"}, records::MangaId{"dismissed"}}, key));

  const auto found = find_library_lookalikes(series, data, kMoveLookalikeThreshold);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].entry.manga.id.text, "same-mal");
  EXPECT_FLOAT_EQ(found[0].score, 1.0f);
  EXPECT_EQ(found[1].entry.manga.id.text, "strangers");
  EXPECT_FLOAT_EQ(found[1].score, 0.8f);
  const auto strict = similar_library_entries(data, series);
  ASSERT_EQ(strict.size(), 1u) << "0.8 is below the head's 0.85";

  // A copy linked with the series as one title is no look-alike; one of another title is, and
  // another dismissed pair is left out as well.
  const records::SeriesRef linked{records::SourceId{"assortedscans"}, records::MangaId{"linked"}};
  const records::SeriesRef apart{records::SourceId{"assortedscans"}, records::MangaId{"apart"}};
  const records::SeriesRef dismissed{records::SourceId{"guya"}, records::MangaId{"dismissed-2"}};
  data.entries.push_back(
      library_row("assortedscans", "linked", "Blue Period", "Yamaguchi Tsubasa"));
  data.entries.push_back(library_row("assortedscans", "apart", "Blue Period", "Yamaguchi Tsubasa"));
  data.entries.push_back(library_row("guya", "dismissed-2", "Blue Period", "Yamaguchi Tsubasa"));
  // Title numbers group copies: linked shares 7 with the series and drops out, while apart has 8
  // and stays a candidate.
  data.facts.titles[key] = 7;
  data.facts.titles[linked] = 7;
  data.facts.titles[apart] = 8;
  data.facts.dismissed.insert(records::duplicates::canonical_pair(key, dismissed));
  std::vector<std::string> ids;
  for (const auto& f : find_library_lookalikes(series, data, kMoveLookalikeThreshold)) {
    ids.push_back(f.entry.manga.id.text);
  }
  // apart was added after strangers yet precedes it, so the score decides before library order
  // does.
  EXPECT_EQ(ids, (std::vector<std::string>{"same-mal", "apart", "strangers"}));

  // Equal scores keep library order, past the size where the sort changes its method.
  for (const std::size_t count : {20u, 21u}) {
    records::Duplicates many;
    for (std::size_t i = 0; i < count; ++i) {
      many.entries.push_back(
          library_row("guya", std::to_string(i), "Blue Period", "Yamaguchi Tsubasa"));
    }
    const auto sorted = find_library_lookalikes(series, many, kMoveLookalikeThreshold);
    ASSERT_EQ(sorted.size(), count);
    for (std::size_t i = 0; i < count; ++i)
      EXPECT_EQ(sorted[i].entry.manga.id.text, std::to_string(i));
  }
}

// A pair is settled when both keys have the same title number or the pair was dismissed; either is
// enough. In the strangers case neither key is in the map, and two missing entries must not pass
// for equal ones.
TEST(SeriesSettledPair, LinkedIntoOneTitleOrDismissedInEitherOrder) {
  const auto ref = [](const char* source, const char* manga) {
    return records::SeriesRef{records::SourceId{source}, records::MangaId{manga}};
  };
  const records::SeriesRef a = ref("mangadex", "m1");
  const records::SeriesRef b = ref("guya", "g1");
  struct Case {
    const char* name;
    std::optional<std::pair<std::int64_t, std::int64_t>> titles;
    bool dismissed;
    bool settled;
  };
  const Case cases[] = {
      {"strangers", std::nullopt, false, false},
      {"one title, not dismissed", std::pair<std::int64_t, std::int64_t>{7, 7}, false, true},
      {"two titles, dismissed", std::pair<std::int64_t, std::int64_t>{7, 8}, true, true},
      {"two titles, not dismissed", std::pair<std::int64_t, std::int64_t>{7, 8}, false, false},
  };
  for (const Case& c : cases) {
    records::duplicates::DuplicateFacts facts;
    if (c.titles) {
      facts.titles[a] = c.titles->first;
      facts.titles[b] = c.titles->second;
    }
    if (c.dismissed) facts.dismissed.insert(records::duplicates::canonical_pair(a, b));
    EXPECT_EQ(is_settled_pair(facts, a, b), c.settled) << c.name;
    EXPECT_EQ(is_settled_pair(facts, b, a), c.settled) << c.name << ", the other way round";
  }
}

}  // namespace
}  // namespace velpra::ui::pages::series
