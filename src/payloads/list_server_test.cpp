/*
 * Checks the decisions behind list-server requests: which body to send for a new or an existing
 * entry, when to ask for a further page, and which candidates carry a wanted title. The table
 * tests compare one line of text per case, into which the describe overloads flatten a decided
 * body, so an unexpected field fails as surely as a wrong one. The paging tests instead carry one
 * ListPaging through successive calls, where a result depends on the calls before it.
 */
#include "src/payloads/list_server.h"

#include <gtest/gtest.h>

#include <vector>

namespace velpra::payloads {
namespace {

// Handed to the decision functions as an argument, so the expected dates hold whatever the clock
// says.
constexpr std::string_view kToday = "2025-06-28";

TEST(ListServerStatus, WordsAreExact) {
  for (auto status : {ListStatus::InProgress, ListStatus::Backlog, ListStatus::Completed,
                      ListStatus::Paused, ListStatus::Dropped}) {
    EXPECT_EQ(parse_status_word(status_word(status)), status);
  }
  EXPECT_EQ(status_word(ListStatus::InProgress), "in_progress");
  EXPECT_EQ(parse_status_word("Completed"), std::nullopt);
  EXPECT_EQ(parse_status_word("reading"), std::nullopt);
}

std::string describe(const CreationBody& b) {
  std::string s = std::string(status_word(b.status)) + " " + std::to_string(b.progress) + "/" +
                  (b.progress_total ? std::to_string(*b.progress_total) : "null");
  if (b.started_at) s += " started " + *b.started_at;
  if (b.finished_at) s += " finished " + *b.finished_at;
  return s;
}

TEST(ListServerCreation, DecidesStatusProgressAndDates) {
  struct Case {
    const char* name;
    ListStatus target;
    std::uint32_t read;
    DetailsFacts details;
    const char* body;
  } cases[] = {
      {"reading, completed entry reached",
       ListStatus::InProgress,
       12,
       {10, true},
       "completed 10/10 started 2025-06-28 finished 2025-06-28"},
      {"reading, completed entry not reached",
       ListStatus::InProgress,
       9,
       {10, true},
       "in_progress 9/10 started 2025-06-28"},
      {"reading, entry still publishing",
       ListStatus::InProgress,
       12,
       {10, false},
       "in_progress 10/10 started 2025-06-28"},
      {"reading, unknown total",
       ListStatus::InProgress,
       15,
       {std::nullopt, true},
       "in_progress 15/null started 2025-06-28"},
      {"plan to read", ListStatus::Backlog, 0, {10, true}, "backlog 0/10"},
      {"completed",
       ListStatus::Completed,
       3,
       {std::nullopt, false},
       "completed 3/null started 2025-06-28 finished 2025-06-28"},
      {"on hold", ListStatus::Paused, 30, {24, true}, "paused 24/24 started 2025-06-28"},
      {"dropped", ListStatus::Dropped, 1, {}, "dropped 1/null started 2025-06-28"},
  };
  for (const auto& c : cases) {
    // Reading 12 of 10 is cut to 10 and, as the entry is completed, gives a completed body with
    // both dates. With the flag false the 12 is still cut but the status stays in_progress. An
    // unknown total neither cuts 15 nor completes anything, and a paused 30 of 24 becomes 24
    // without turning into completed.
    const auto body = decide_creation_body(42, c.target, c.read, c.details, kToday);
    EXPECT_EQ(body.external_id, 42u);
    EXPECT_EQ(describe(body), c.body) << c.name;
  }
}

std::string describe(const std::optional<UpdateBody>& b) {
  if (!b) return "no request";
  std::string s;
  // The parts come in this fixed order, which the expected strings must follow. Dates show as bare
  // words, so their values need the separate check at the end of the update test.
  if (b->progress) s += "progress " + std::to_string(*b->progress) + ";";
  if (b->status) s += "status " + std::string(status_word(*b->status)) + ";";
  if (b->finished_at) s += "finished;";
  if (b->started_at) s += "started;";
  return s;
}

ListItem item(std::string status, std::uint32_t progress, std::optional<std::uint32_t> total,
              bool started, std::optional<std::string> media_status = std::nullopt) {
  ListItem i;
  i.id = 7;
  i.external_id = "5";
  i.status = std::move(status);
  i.progress = progress;
  i.progress_total = total;
  if (started) i.started_at = "2024-01-01";
  i.media.media_status = std::move(media_status);
  return i;
}

// A completed item is not moved back by an InProgress target: 8 read against 5 sends the progress
// alone. A missing start date goes out along with new progress but causes no request by itself.
TEST(ListServerUpdate, FollowsTheDecisionTable) {
  struct Case {
    const char* name;
    ListItem item;
    ListStatus target;
    std::uint32_t read;
    const char* body;
  } cases[] = {
      {"completed item, more read", item("completed", 5, 10, true), ListStatus::InProgress, 8,
       "progress 8;"},
      {"completed item, nothing new", item("completed", 5, 10, false), ListStatus::InProgress, 5,
       "no request"},
      {"media completed, total reached", item("in_progress", 10, 12, false, "completed"),
       ListStatus::InProgress, 12, "progress 12;status completed;finished;started;"},
      {"media completed, item ahead", item("in_progress", 12, 12, true, "completed"),
       ListStatus::InProgress, 3, "status completed;finished;"},
      {"media publishing, total reached", item("in_progress", 10, 12, true, "publishing"),
       ListStatus::InProgress, 12, "progress 12;"},
      {"clamped to total, not above", item("in_progress", 24, 24, true), ListStatus::InProgress, 30,
       "no request"},
      {"total 0 is unknown", item("in_progress", 3, 0, true, "completed"), ListStatus::InProgress,
       30, "progress 30;"},
      {"progress only, no started_at", item("in_progress", 3, std::nullopt, false),
       ListStatus::InProgress, 5, "progress 5;started;"},
      {"planned from in_progress", item("in_progress", 0, std::nullopt, false), ListStatus::Backlog,
       0, "status backlog;"},
      {"already holds the target", item("paused", 4, std::nullopt, true), ListStatus::Paused, 4,
       "no request"},
      {"progress never goes down", item("dropped", 9, std::nullopt, true), ListStatus::Dropped, 2,
       "no request"},
      {"completed with finished_at kept",
       [] {
         auto i = item("in_progress", 1, std::nullopt, true);
         i.finished_at = "2024-02-02";
         return i;
       }(),
       ListStatus::Completed, 1, "status completed;"},
      {"status text compared exactly", item("In_Progress", 1, std::nullopt, true),
       ListStatus::InProgress, 1, "status in_progress;"},
  };
  for (const auto& c : cases) {
    // At 10 of 12 with completed media, 12 read sends the progress, the completed status and both
    // dates. At 12 of 12 with 3 read the progress is left out, since it is not lowered, but the
    // completion still goes. A read count of 30 is cut to a total of 24 and then changes nothing,
    // whereas a total of 0 counts as unknown, so 30 goes out whole.
    EXPECT_EQ(describe(decide_update_body(c.item, c.target, c.read, kToday)), c.body) << c.name;
  }
  const auto body = decide_update_body(item("in_progress", 10, 12, false, "completed"),
                                       ListStatus::InProgress, 12, kToday);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->finished_at, kToday);
  EXPECT_EQ(body->started_at, kToday);
}

TEST(ListServerDate, WritesTheUtcDay) {
  EXPECT_EQ(today_date(0), "1970-01-01");
  // The sum is midnight UTC plus 86399 seconds, the last second of that day, so the time of day
  // must be dropped and not rounded.
  EXPECT_EQ(today_date(1751068800 + 86399), "2025-06-28");
  EXPECT_EQ(today_date(951782400), "2000-02-29");
  // Times before 1970 are held at the first day; plain day arithmetic would give 1969-12-31.
  EXPECT_EQ(today_date(-5), "1970-01-01");
  EXPECT_EQ(today_date(INT64_MAX), "9999-12-31");
}

TEST(ListServerPaging, FollowsTheRequestUntilTheLastPage) {
  // A fresh ListPaging stands at page 1. True means that a further page is to be requested, with
  // its number already in page; false leaves page as it is.
  ListPaging paging;
  EXPECT_EQ(advance_paging(paging, {2, 3}), true);  // the request decides, not current_page
  EXPECT_EQ(paging.page, 2u);
  EXPECT_EQ(advance_paging(paging, {2, 3}), true);
  EXPECT_EQ(paging.page, 3u);
  EXPECT_EQ(advance_paging(paging, {3, 3}), false);

  for (PageMeta first : {PageMeta{1, 1}, PageMeta{1, 0}, PageMeta{5, 2}}) {
    ListPaging single;
    EXPECT_EQ(advance_paging(single, first), false);
    EXPECT_EQ(single.page, 1u);
  }
}

TEST(ListServerPaging, FollowsAListThatGrowsWhileItIsPaged) {
  // The last page is taken anew from each answer, first 2 and then 3, so moving on to page 3 is
  // not mistaken for running past the end.
  ListPaging paging;
  EXPECT_EQ(advance_paging(paging, {1, 2}), true);
  EXPECT_EQ(advance_paging(paging, {2, 3}), true);  // a page's worth was added meanwhile
  EXPECT_EQ(paging.page, 3u);
  EXPECT_EQ(advance_paging(paging, {3, 3}), false);
}

TEST(ListServerPaging, StopsAServerThatNeverEnds) {
  ListPaging paging;
  ASSERT_EQ(advance_paging(paging, {1, 2}), true);
  // Page 2 was requested and had been announced as the last, yet the answer still says 1 of 2.
  // Going on would ask for page 3, so an error comes back in place of true.
  const auto endless = advance_paging(paging, {1, 2});
  ASSERT_FALSE(endless);
  EXPECT_EQ(display(endless.error()),
            "the list server announced further pages after page 2, which it named its last page");

  ListPaging huge;
  std::expected<bool, PayloadError> step = true;
  std::uint64_t requests = 0;
  // The first test guards the second, because dereferencing an expected that holds an error is
  // undefined. The announced last page is out of reach here, so the kMaxListPages limit has to end
  // the loop.
  while (step && *step) {
    ++requests;
    step = advance_paging(huge, {1, UINT64_MAX});
  }
  ASSERT_FALSE(step);
  EXPECT_EQ(requests, kMaxListPages);
  EXPECT_EQ(display(step.error()),
            "the list server announced further pages after page 1000, the most Velpra follows");
}

Candidate candidate(std::string id, std::string title, std::vector<std::string> alternatives = {},
                    std::optional<std::string> format = std::nullopt) {
  Candidate c;
  c.external_id = std::move(id);
  c.title = std::move(title);
  c.metadata.alternative_titles = std::move(alternatives);
  c.metadata.format = std::move(format);
  return c;
}

std::vector<std::uint64_t> all_ids(std::span<const Candidate> candidates, std::string_view words,
                                   std::span<const std::string> pieces) {
  std::vector<std::uint64_t> ids;
  std::size_t from = 0;
  // The cursor in next resumes the search after the match just returned; an empty result ends it.
  while (auto match = next_matching_candidate_id(candidates, from, words, pieces)) {
    ids.push_back(match->external_id);
    from = match->next;
  }
  return ids;
}

TEST(CandidateMatching, YieldsEveryMatchingDecimalId) {
  auto original = candidate("9", "Other");
  original.original_title = "THE title-a";
  const std::vector<Candidate> candidates = {
      candidate("1", "Title A", {}, "Light NOVEL"),  // novels never match
      candidate("+123", "The Title A!"),             // differs by article and punctuation
      candidate("12a", "Title A"),                   // id is no number
      candidate("-5", "Title A"),
      candidate("+", "Title A"),
      candidate("18446744073709551616", "Title A"),
      candidate("4", "Unrelated", {"title a"}),  // by an alternative title
      candidate("5", "Title A Extra"),
      original,  // by the original title
      candidate("18446744073709551615", "title a", {}, "Manga"),
  };
  // "+123" reads as 123, while "-5" and a bare "+" are refused. 18446744073709551616 is one above
  // the 64-bit maximum and drops out; the maximum itself is kept. Ids come out in candidate order.
  EXPECT_EQ(all_ids(candidates, "titlea", {}),
            (std::vector<std::uint64_t>{123, 4, 9, 18446744073709551615u}));
}

TEST(CandidateMatching, MatchesEveryPieceOfATitleInPieces) {
  const std::vector<std::string> pieces = {"titlea", "parttwo"};
  const std::vector<Candidate> candidates = {
      candidate("1", "Title A"),
      candidate("2", "Title A", {"Part Two"}),
      candidate("3", "Part Two", {"Something"}),
      candidate("4", "Title A: Part Two"),
  };
  // Candidate 2 matches because its two titles cover one piece each, candidate 4 through the
  // joined words. Candidate 3 lacks the first piece.
  EXPECT_EQ(all_ids(candidates, "titleaparttwo", pieces), (std::vector<std::uint64_t>{2, 4}));
  const std::vector<std::string> one_piece = {"titlea"};
  // A single piece does not count as a match: otherwise candidates 1 and 2, both titled "Title A",
  // would be found too.
  EXPECT_EQ(all_ids(candidates, "titleaparttwo", one_piece), (std::vector<std::uint64_t>{4}));
}

}  // namespace
}  // namespace velpra::payloads
