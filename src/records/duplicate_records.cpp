/*
 * Answers whether a pair of series is already settled as not being duplicates, and gives the
 * finder's records their diagnostic texts. The stored dismissals and the lookup rely on the same
 * pair order.
 */
#include "src/records/duplicate_records.h"

#include "src/records/debug_text.h"

namespace velpra::records::duplicates {

std::pair<SeriesRef, SeriesRef> canonical_pair(const SeriesRef& a, const SeriesRef& b) {
  // Only a strictly smaller second key swaps, so (y, x) and (x, y) both give (x, y).
  if (b < a) return {b, a};
  return {a, b};
}

bool known_not_duplicates(const DuplicateFacts& facts, const SeriesRef& a, const SeriesRef& b) {
  const auto title_a = facts.titles.find(a);
  const auto title_b = facts.titles.find(b);
  // Both series need a link group; two series without one do not count as linked to each other.
  if (title_a != facts.titles.end() && title_b != facts.titles.end() &&
      title_a->second == title_b->second) {
    return true;
  }
  // The empty test comes first because building the canonical pair copies four strings.
  return !facts.dismissed.empty() && facts.dismissed.contains(canonical_pair(a, b));
}

std::string debug_text(const Title& v) {
  std::string out;
  // The bigrams print as code point numbers, so the pair a, b reads (97, 98).
  DebugStruct(out, "Title")
      .field("tokens", v.tokens)
      .field("joined", v.joined)
      .field("bigrams", v.bigrams)
      .finish();
  return out;
}

std::string debug_text(const Series& v) {
  std::string out;
  DebugStruct(out, "Series")
      .field("titles", v.titles)
      .field("people", v.people)
      .field("mal_id", v.mal_id)
      .finish();
  return out;
}

std::string debug_text(const DuplicateFacts& v) {
  std::string out;
  DebugStruct(out, "DuplicateFacts")
      .field("mal_ids", v.mal_ids)
      .field("titles", v.titles)
      .field("dismissed", v.dismissed)
      .finish();
  return out;
}

}  // namespace velpra::records::duplicates
