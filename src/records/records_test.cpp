// The small records: statuses with their stored texts, cadence texts, times and diagnostic texts.
#include <gtest/gtest.h>

#include <chrono>

#include "src/records/cadence.h"
#include "src/records/duplicate_records.h"
#include "src/records/library_records.h"
#include "src/records/library_status.h"
#include "src/records/manga_format.h"
#include "src/records/manifest.h"
#include "src/records/payloads.h"
#include "src/records/time.h"

namespace velpra::records {
namespace {

// Each listed status must survive the trip through its stored text and back. The stored text is
// separate from the label shown to the user, so a label can change without touching saved data.
TEST(LibraryStatus, StoredTextsReadBackAndNothingElseReads) {
  for (const auto s : {LibraryStatus::Reading, LibraryStatus::Planned, LibraryStatus::Completed,
                       LibraryStatus::OnHold, LibraryStatus::Dropped}) {
    EXPECT_EQ(parse_library_status(stored_text(s)), s);
  }
  EXPECT_EQ(stored_text(LibraryStatus::OnHold), "on_hold");
  EXPECT_EQ(status_label(LibraryStatus::Planned), "Plan to Read");
  // Reading is case-sensitive: the stored form is lower case, so a capital letter gives no status
  // rather than a near match.
  EXPECT_EQ(parse_library_status("Reading"), std::nullopt);
  EXPECT_EQ(parse_library_status(""), std::nullopt);
}

// Unlike parse_library_status, which returns nullopt, this parser always yields a status in these
// cases. "Paused" with a capital is as unknown as "done", so both read as Queued.
TEST(DownloadStatus, UnknownStoredTextsReadAsQueued) {
  struct Case {
    const char* text;
    DownloadStatus status;
  } cases[] = {
      {"queued", DownloadStatus::Queued},     {"downloading", DownloadStatus::Downloading},
      {"paused", DownloadStatus::Paused},     {"complete", DownloadStatus::Complete},
      {"failed", DownloadStatus::Failed},     {"Paused", DownloadStatus::Queued},
      {"", DownloadStatus::Queued},           {"done", DownloadStatus::Queued},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_download_status(c.text), c.status) << c.text;
  EXPECT_EQ(stored_text(DownloadStatus::Complete), "complete");
}

// An unknown format text gives nullopt, leaving the choice of a fallback to the caller.
TEST(MangaFormat, TextsAreExactAndCaseSensitive) {
  EXPECT_EQ(parse_format_text("webtoon"), MangaFormat::Webtoon);
  EXPECT_EQ(format_text(MangaFormat::Comic), "comic");
  EXPECT_EQ(parse_format_text("Manga"), std::nullopt);
}

TEST(Cadence, DiagnosticTexts) {
  EXPECT_EQ(debug_text(Cadence::every(10)), "Every(10)");
  // Zero and negative counts are kept as given, so every() neither rejects nor clamps them.
  EXPECT_EQ(debug_text(Cadence::every(0)), "Every(0)");
  EXPECT_EQ(debug_text(Cadence::every(-3)), "Every(-3)");
  EXPECT_EQ(debug_text(Cadence::weekly()), "Weekly");
  EXPECT_EQ(debug_text(Cadence::biweekly()), "Biweekly");
  EXPECT_EQ(debug_text(Cadence::monthly()), "Monthly");
  EXPECT_EQ(debug_text(Cadence::irregular()), "Irregular");
  // The pretty layout puts the value on its own line, indented by four blanks and followed by a
  // comma. A cadence without a value, such as Weekly, reads the same in both layouts.
  EXPECT_EQ(debug_text(Cadence::every(10), DebugLayout::Pretty), "Every(\n    10,\n)");
  // 255 is 15 * 16 + 15, hence ff, in lower case and without a 0x prefix.
  EXPECT_EQ(debug_text(Cadence::every(255), DebugLayout::Hex), "Every(ff)");
  EXPECT_EQ(debug_text(Cadence::weekly(), DebugLayout::Pretty), "Weekly");
  // Two cadences of the same kind still differ when their counts do.
  EXPECT_NE(Cadence::every(7), Cadence::every(8));
}

TEST(Time, BeforeNineteenSeventyIsZeroAndDaysRoundDown) {
  using namespace std::chrono;
  // A time before the epoch is clamped to 0 and does not come out negative.
  EXPECT_EQ(unix_seconds(system_clock::time_point(seconds(-5))), 0);
  // Part seconds are dropped, not rounded: 1999 ms is 1 s.
  EXPECT_EQ(unix_seconds(system_clock::time_point(milliseconds(1999))), 1);
  EXPECT_EQ(unix_seconds(system_clock::time_point(seconds(1'700'000'000))), 1'700'000'000);
  // Reads the real clock, so it can only check a lower bound and relies on the machine's date
  // being roughly right.
  EXPECT_GT(unix_now_seconds(), 1'700'000'000);

  // These run at compile time, so day_number has to stay constexpr. A day is 86400 seconds: 86399
  // is still day 0 and 86400 begins day 1.
  static_assert(day_number(0) == 0);
  static_assert(day_number(86'399) == 0);
  static_assert(day_number(86'400) == 1);
  // Plain integer division would cut -1 / 86400 to 0 and merge the days on either side of the
  // epoch. Rounding down gives day -1 for -86400 up to -1, and -86401 falls into day -2.
  static_assert(day_number(-1) == -1);
  static_assert(day_number(-86'400) == -1);
  static_assert(day_number(-86'401) == -2);
}

// The middle dot belongs to the title part, so a chapter without a title ends after its number
// with no dangling separator.
TEST(LibraryRecords, QueuedChapterTitle) {
  EXPECT_EQ(queued_chapter_title("12", "The Start"), "Chapter 12 \u00b7 The Start");
  EXPECT_EQ(queued_chapter_title("12", ""), "Chapter 12");
}

TEST(LibraryRecords, DiagnosticTextsListFieldsInOrder) {
  // Filled by position, so reordering the fields of ReadingProgress would change what these values
  // mean. The ids print with their type names, which keeps a source id and a manga id apart in the
  // text.
  ReadingProgress p{{"md"}, {"m1"}, {"c1"}, 2, 20, 1700};
  EXPECT_EQ(debug_text(p),
            R"(ReadingProgress { source_id: SourceId("md"), manga_id: MangaId("m1"), )"
            R"(chapter_id: ChapterId("c1"), page_index: 2, page_count: 20, )"
            R"(updated_at_unix: 1700 })");
  SeriesStats s;
  // 1.5 has an exact binary form, so the printed text does not depend on rounding.
  s.chapters_per_week = 1.5F;
  s.last_device = "Desk";
  EXPECT_EQ(debug_text(s),
            R"(SeriesStats { seconds: 0, pages: 0, days: 0, chapters_per_week: 1.5, )"
            R"(unread: None, last_device: Some("Desk") })");
  DownloadRecord d;
  d.status = DownloadStatus::Failed;
  // Looks for one fragment only, so the record's other fields can change without breaking this
  // check.
  EXPECT_NE(debug_text(d).find("status: Failed"), std::string::npos);
  duplicates::Series series;
  // Given as b, a but expected as a, b: the people print in sorted order, so the text does not
  // depend on the order of insertion.
  series.people = {"b", "a"};
  EXPECT_EQ(debug_text(series), R"(Series { titles: [], people: {"a", "b"}, mal_id: None })");
}

// The same id "42" under two sources has to give two series, because an id identifies a series
// only together with its source.
TEST(Manga, KeyIsTheAttributionsSourceWithTheId) {
  Manga a;
  a.id = {"42"};
  a.attribution.source = {"mangadex"};
  Manga b = a;
  b.attribution.source = {"local"};
  EXPECT_NE(series_ref(a), series_ref(b));
  EXPECT_EQ(series_ref(a), (SeriesRef{{"mangadex"}, {"42"}}));
  // A record not yet filled holds a valid URL, never an empty text.
  EXPECT_EQ(Manga{}.attribution.original_url.href(), "about:blank");
}

TEST(Manifest, DiagnosticTextsShowVariantsByName) {
  Chapter c;
  c.id = {"c1"};
  // Group b is added before a, yet a is expected first in the text, since the groups print in key
  // order.
  c.groups["b"] = GroupPages{GroupPages::AdapterPath{"/proxy/x"}};
  Page p;
  p.url = *url::parse("https://i.example/1.png");
  c.groups["a"] = GroupPages{GroupPages::Direct{{p}}};
  EXPECT_EQ(debug_text(c),
            R"(Chapter { id: ChapterId("c1"), number: "", title: "", volume: None, groups: )"
            R"({"a": Direct([Page { url: "https://i.example/1.png", description: None }]), )"
            R"("b": AdapterPath("/proxy/x")}, published_at_unix: None })");
  EXPECT_EQ(debug_text(PageImage{PageImage::Local{"/d/1.png"}}), R"(Local("/d/1.png"))");
  // The values fill Rhythm by position: cadence, interval, last release, next expected, stalled.
  EXPECT_EQ(debug_text(Rhythm{Cadence::every(10), 864000, 1, 2, true}),
            "Rhythm { cadence: Every(10), interval: 864000, last_release: 1, next_expected: 2, "
            "stalled: true }");
}

// Two copies are known not to be duplicates when both are linked to the same title number or when
// their pair was dismissed. Either way the order in which they are asked about must not matter.
TEST(DuplicateFacts, LinkedCopiesOfOneTitleAndDismissedPairsAreKnownNotDuplicates) {
  const auto ref = [](const char* source, const char* id) {
    return SeriesRef{SourceId{source}, MangaId{id}};
  };
  duplicates::DuplicateFacts facts;
  facts.titles[ref("mangadex", "a")] = 1;
  facts.titles[ref("guya", "b")] = 1;
  facts.titles[ref("danke", "c")] = 2;
  // Stored through canonical_pair, so one entry serves both orders. Given as d, e, it is kept as
  // e, d, which the two dismissed cases below ask for in turn.
  facts.dismissed.insert(duplicates::canonical_pair(ref("weebcentral", "d"), ref("guya", "e")));
  struct Case {
    SeriesRef a, b;
    bool known;
  };
  // Copy e has no title number, so pairing it with a proves nothing. Dismissing d with e says
  // nothing about d and a either, so the last case stays unknown.
  const Case cases[] = {
      {ref("mangadex", "a"), ref("guya", "b"), true},     // one title
      {ref("guya", "b"), ref("mangadex", "a"), true},     // either order
      {ref("mangadex", "a"), ref("danke", "c"), false},   // two titles
      {ref("mangadex", "a"), ref("guya", "e"), false},    // only one linked
      {ref("weebcentral", "d"), ref("guya", "e"), true},  // dismissed, asked the other way
      {ref("guya", "e"), ref("weebcentral", "d"), true},  // dismissed, stored order
      {ref("weebcentral", "d"), ref("mangadex", "a"), false},
  };
  for (const auto& c : cases) {
    // The streamed ids name the failing pair, which the bare true or false would not.
    EXPECT_EQ(duplicates::known_not_duplicates(facts, c.a, c.b), c.known)
        << c.a.first.text << "/" << c.a.second.text << " " << c.b.first.text << "/"
        << c.b.second.text;
  }
}

}  // namespace
}  // namespace velpra::records
