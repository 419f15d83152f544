#pragma once
// Whether two series on different sources are one title: title keys, creator words, the scores
// between series and the grouping of a library's look-alikes.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/records/duplicate_records.h"
#include "src/records/ids.h"
#include "src/records/manga.h"

namespace velpra::net {

using records::duplicates::DuplicateFacts;
using records::duplicates::Series;
using records::duplicates::Title;

// The normalised words of a title: `normalize_title`, bracketed text dropped, split into words
// (the unbracketed text when nothing is left), every "the" removed, trailing "vol 2", "2nd
// season", "colored"… trimmed (never the last word), and "ha" → "wa", "wo" → "o", "ou"/"oo" → "o",
// "uu" → "u" in each word.
std::vector<std::string> title_tokens(std::string_view title);

// Orders a title key's neighbouring-character pairs by first code point, then second; repeated
// pairs stay, side by side.
void sort_char_pairs(std::vector<std::pair<char32_t, char32_t>>& pairs);

// Orders duplicate groups (each ascending, disjoint) by their index lists, so by lowest member.
void sort_duplicate_groups(std::vector<std::vector<std::size_t>>& groups);

// The title key: the tokens, their joined text and its sorted neighbouring-character pairs;
// none when the title has no tokens.
std::optional<Title> make_title(std::string_view title);
inline std::optional<Title> title_match_key(std::string_view title) { return make_title(title); }

// Adds each word of `list` of two or more characters (scalar values) to `words`.
void extend_name_words(std::set<std::string>& words, std::vector<std::string> list);
// The words of the series' author names and then artist names (normalised, split), each word of
// two or more characters held once.
std::set<std::string> creator_words(const records::Manga& manga);

// The match record of a series: the key of its title (when it has one), its creator words and
// its MyAnimeList id.
Series series_match_profile(const records::Manga& manga, std::optional<std::uint64_t> mal_id);
inline Series build_title_matcher(const records::Manga& manga,
                                  std::optional<std::uint64_t> mal_id) {
  return series_match_profile(manga, mal_id);
}

// The match key of a series: its profile without a MyAnimeList id.
inline Series series_match_key(const records::Manga& manga) {
  return series_match_profile(manga, std::nullopt);
}

// What decided a similarity.
enum class MatchKind : std::uint8_t { Title = 0, MalId = 1 };

struct Similarity {
  float score = 0;
  MatchKind kind = MatchKind::Title;
};

// Both MyAnimeList ids known: 1 when equal, 0 otherwise. Else the best over pairs of title keys
// of 0.7 × the shared character pairs (2 × shared / (len a + len b)) + 0.3 × the share of common
// words (shared / all distinct words); 0 when either has no key.
Similarity series_similarity(const Series& a, const Series& b);

// The score of one series' matcher against another's key: the MyAnimeList ids decide alone when
// both have one; else the similarity of their titles (1 for the same words), × 0.8 when both have
// creator words and share none.
float score_title_match(const Series& matcher, const Series& key);

// The groups (two or more positions, ascending; groups in ascending order) of series judged to be
// one title: candidate pairs share a title word of three or more characters, a joined title or a
// MyAnimeList id; a pair scoring 0.85 or more merges its two groups unless a member of one and a
// member of the other are on the same source, linked to one title, or dismissed as a pair.
// `refs[i]` is the source and series id of `series[i]`; the two lists have one length.
std::vector<std::vector<std::size_t>> match_series(std::span<const Series> series,
                                                   std::span<const records::SeriesRef> refs,
                                                   const DuplicateFacts& facts);

}  // namespace velpra::net
