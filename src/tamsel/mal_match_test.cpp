/*
 * Runs match_mal_id over a table of titles and candidate lists and compares the id it settles on.
 * The rows cover how titles are compared and cut into parts, which candidates are passed over, and
 * what happens when several fit.
 */
#include "src/tamsel/mal_match.h"

#include <gtest/gtest.h>

namespace velpra::tamsel {
namespace {

// The id is text, as the server sends it, so rows can hold ids that are not plain decimal numbers,
// such as "0x10" or "-3".
payloads::Candidate candidate(std::string id, std::string title,
                              std::vector<std::string> alternatives = {},
                              std::optional<std::string> format = std::nullopt) {
  payloads::Candidate c;
  c.external_id = std::move(id);
  c.title = std::move(title);
  c.metadata.alternative_titles = std::move(alternatives);
  c.metadata.format = std::move(format);
  return c;
}

// An expected id of none stands for no match as well as for matches that disagree, as with 16 and
// 17 for the same title. A candidate whose id cannot be used does not count as disagreeing: "-3"
// beside "19" still gives 19.
TEST(MatchMalId, Examples) {
  struct Case {
    const char* name;
    const char* title;
    std::vector<payloads::Candidate> candidates;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {"article, case, punctuation and spaces",
       "The Blue  Period!",
       {candidate("10", "blue-period")},
       10},
      {"two parts, both found",
       "Frieren: Beyond Journey's End",
       {candidate("11", "Frieren", {"Beyond Journeys End"})},
       11},
      {"two parts, only the first found",
       "Frieren: Beyond Journey's End",
       {candidate("11", "Frieren")},
       std::nullopt},
      {"cut at a spaced hyphen",
       "Frieren - Beyond Journey's End",
       {candidate("12", "Frieren", {"Beyond Journey's End"})},
       12},
      {"no cut at a bare hyphen", "Spy-Family", {candidate("13", "Spy", {"Family"})}, std::nullopt},
      {"novels are skipped",
       "Overlord",
       {candidate("14", "Overlord", {}, "Light NOVEL"), candidate("15", "Overlord", {}, "Manga")},
       15},
      {"two matches agree",
       "Overlord",
       {candidate("16", "Overlord"), candidate("+16", "overlord")},
       16},
      {"two matches disagree",
       "Overlord",
       {candidate("16", "Overlord"), candidate("17", "Overlord")},
       std::nullopt},
      {"a title of punctuation only", "?!", {candidate("18", "?!")}, std::nullopt},
      {"an id that is not decimal", "Overlord", {candidate("0x10", "Overlord")}, std::nullopt},
      {"a bad id beside a good one",
       "Overlord",
       {candidate("-3", "Overlord"), candidate("19", "Overlord")},
       19},
      {"the original title",
       "Shingeki no Kyojin",
       {[] {
         // The main title does not fit the searched one, so the match can only come through the
         // original title.
         auto c = candidate("20", "Attack on Titan");
         c.original_title = "Shingeki no Kyojin";
         return c;
       }()},
       20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(match_mal_id(c.title, c.candidates), c.id) << c.name;
  }
}

}  // namespace
}  // namespace velpra::tamsel
