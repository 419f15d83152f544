#pragma once
// What the duplicate finder compares: each library series' titles and people, and what the
// library database knows that bears on duplicates.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/records/ids.h"

namespace velpra::records::duplicates {

// One title of a series, prepared for comparison.
struct Title {
  std::vector<std::string> tokens;  // the title's words
  std::string joined;               // the words joined into one text
  // Adjacent characters of the joined words, sorted, repeats kept.
  std::vector<std::pair<char32_t, char32_t>> bigrams;
  friend bool operator==(const Title&, const Title&) = default;
};

// The finder's view of one series (not the series payload of the query cache).
struct Series {
  std::vector<Title> titles;
  std::set<std::string> people;  // authors and artists
  std::optional<std::uint64_t> mal_id;
  friend bool operator==(const Series&, const Series&) = default;
};

struct DuplicateFacts {
  std::unordered_map<SeriesRef, std::uint64_t> mal_ids;  // the MyAnimeList id matched to a series
  std::unordered_map<SeriesRef, std::int64_t> titles;    // the link group of a linked series
  std::set<std::pair<SeriesRef, SeriesRef>> dismissed;   // pairs the user said are not duplicates
  friend bool operator==(const DuplicateFacts&, const DuplicateFacts&) = default;
};

// The pair in canonical order: the smaller key (source id, then series id, byte by byte) first;
// equal keys keep their order. A pair is the same whichever order it was stored in.
std::pair<SeriesRef, SeriesRef> canonical_pair(const SeriesRef& a, const SeriesRef& b);

// The two series are linked copies of one title, or the user said they are not duplicates
// (`dismissed` holds each pair in canonical order); the order of `a` and `b` does not matter.
bool known_not_duplicates(const DuplicateFacts& facts, const SeriesRef& a, const SeriesRef& b);

std::string debug_text(const Title& value);
std::string debug_text(const Series& value);
std::string debug_text(const DuplicateFacts& value);

}  // namespace velpra::records::duplicates
