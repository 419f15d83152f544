/*
 * Turns titles into comparable keys, scores pairs of series, and groups the positions of a list
 * that look like one title. A raw title passes through normalising, bracket removal, tail trimming
 * and vowel folding to become tokens, then a joined text with sorted character pairs. The scoring
 * functions read those keys and let two known MyAnimeList ids override them. The grouping indexes
 * series by shared keys, so only plausible pairs are scored, and merges greedily in ascending
 * order. Both the pair comparison and the grouping rely on sorted lists.
 */
#include "src/net/title_match.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <numeric>
#include <unordered_map>

#include "src/net/title_text.h"

namespace velpra::net {
namespace {

// U8_NEXT moves i past one character and gives a negative value for ill-formed bytes; these become
// U+FFFD, so bad input still yields a list.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
  }
  return out;
}

// One depth counter serves all bracket kinds, so "(a]" counts as closed. An opener that is never
// closed drops the rest of the text.
std::string drop_brackets(std::string_view text) {
  std::string out;
  int depth = 0;
  for (char32_t c : code_points(text)) {
    if (c == U'(' || c == U'[' || c == U'{' || c == U'\u3010') {
      ++depth;
    } else if (c == U')' || c == U']' || c == U'}' || c == U'\u3011') {
      // The space keeps the neighbours of a bracket apart: "a(b)c" becomes "a c", not "ac".
      out += ' ';
      // Stopping at 0 matters for a stray closer: a negative depth would drop the ordinary text
      // after it.
      depth = std::max(0, depth - 1);
    } else if (depth == 0) {
      std::uint8_t buffer[4];
      std::int32_t n = 0;
      UBool error = false;
      U8_APPEND(buffer, n, 4, static_cast<UChar32>(c), error);
      if (!error) out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
  }
  return out;
}

// Digits first, then nothing but ASCII letters: "2" and "2nd" pass, "nd", "2-3" and the empty word
// do not.
bool is_number_word(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && word[i] >= '0' && word[i] <= '9') ++i;
  if (i == 0) return false;
  for (; i < word.size(); ++i) {
    char c = word[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// Repeats until no rule fits, since one cut can expose another: {"x", "season", "2", "colored"}
// loses "colored", then "season 2", leaving {"x"}. The size checks keep at least one word, so
// {"vol", "2"} stays whole.
void trim_tail(std::vector<std::string>& words) {
  static const std::set<std::string_view> kPart = {"vol", "part", "season", "volume"};
  static const std::set<std::string_view> kEdition = {"colored", "digital", "webtoon", "official",
                                                      "coloured"};
  while (true) {
    std::size_t n = words.size();
    if (n > 2 && kPart.contains(words[n - 2]) && is_number_word(words[n - 1])) {
      words.resize(n - 2);
    } else if (n > 2 && is_number_word(words[n - 2]) && words[n - 1] == "season") {
      words.resize(n - 2);
    } else if (n >= 2 && kEdition.contains(words[n - 1])) {
      words.resize(n - 1);
    } else {
      return;
    }
  }
}

// The first two rules apply to whole words only. The loop writes a vowel and skips the one it
// absorbs, so "toukyou" gives "tokyo", while "ooo" gives "oo" because the third letter starts
// afresh.
std::string rewrite(const std::string& word) {
  if (word == "ha") return "wa";
  if (word == "wo") return "o";
  std::string out;
  for (std::size_t i = 0; i < word.size();) {
    char c = word[i];
    out += c;
    bool drops = i + 1 < word.size() && ((c == 'o' && (word[i + 1] == 'o' || word[i + 1] == 'u')) ||
                                         (c == 'u' && word[i + 1] == 'u'));
    i += drops ? 2 : 1;
  }
  return out;
}

// Walks both sorted lists in step, matching repeated pairs one for one. "abcd" and "abce" share ab
// and bc out of three pairs each: 2 × 2 / 6 ≈ 0.67. When neither has pairs the joined texts
// decide, which also avoids dividing by zero.
float bigram_part(const Title& a, const Title& b) {
  if (a.bigrams.empty() && b.bigrams.empty()) return a.joined == b.joined ? 1.0f : 0.0f;
  std::size_t shared = 0;
  auto i = a.bigrams.begin();
  auto j = b.bigrams.begin();
  while (i != a.bigrams.end() && j != b.bigrams.end()) {
    if (*i == *j) {
      ++shared;
      ++i;
      ++j;
    } else if (*i < *j) {
      ++i;
    } else {
      ++j;
    }
  }
  return 2.0f * static_cast<float>(shared) /
         static_cast<float>(a.bigrams.size() + b.bigrams.size());
}

// Titles have a handful of words: comparing them pairwise costs less than building sets of them,
// and a library's look-alikes compare one title with thousands.
bool first_of_its_word(const std::vector<std::string>& words, std::size_t at) {
  return std::find(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(at), words[at]) ==
         words.begin() + static_cast<std::ptrdiff_t>(at);
}

// Repeated words count once on each side: {x, y, x} against {y, z} has 2 and 2 distinct words, 1
// shared, so 1 / 3.
float word_part(const Title& a, const Title& b) {
  std::size_t distinct_a = 0, distinct_b = 0, shared = 0;
  for (std::size_t i = 0; i < a.tokens.size(); ++i) {
    if (!first_of_its_word(a.tokens, i)) continue;
    ++distinct_a;
    shared += std::ranges::find(b.tokens, a.tokens[i]) != b.tokens.end() ? 1 : 0;
  }
  for (std::size_t j = 0; j < b.tokens.size(); ++j) distinct_b += first_of_its_word(b.tokens, j);
  const std::size_t all = distinct_a + distinct_b - shared;
  return all == 0 ? 0.0f : static_cast<float>(shared) / static_cast<float>(all);
}

// Word boundaries weigh in: {"one", "piece"} against {"onepiece"} has equal character pairs but no
// common word, and scores 0.7.
float title_similarity(const Title& a, const Title& b) {
  if (a.tokens == b.tokens) return 1.0f;
  return 0.7f * bigram_part(a, b) + 0.3f * word_part(a, b);
}

// Stays 0 when either series has no title key.
float best_title_similarity(const Series& a, const Series& b) {
  float best = 0;
  for (const auto& ta : a.titles) {
    for (const auto& tb : b.titles) best = std::max(best, title_similarity(ta, tb));
  }
  return best;
}

}  // namespace

std::vector<std::string> title_tokens(std::string_view title) {
  std::string normalized = normalize_title(title);
  std::vector<std::string> words = split_words(drop_brackets(normalized));
  if (words.empty()) words = split_words(normalized);
  std::erase(words, "the");
  // Trimming must come before the vowel folding below, which would turn "webtoon" into "webton", a
  // spelling the edition list doesn't hold.
  trim_tail(words);
  for (auto& word : words) word = rewrite(word);
  return words;
}

// bigram_part depends on this order; unsorted pairs would make its walk miss common ones.
void sort_char_pairs(std::vector<std::pair<char32_t, char32_t>>& pairs) {
  if (pairs.size() < 2) return;
  std::ranges::sort(pairs);
}

void sort_duplicate_groups(std::vector<std::vector<std::size_t>>& groups) {
  if (groups.size() < 2) return;
  std::ranges::sort(groups);
}

std::optional<Title> make_title(std::string_view title) {
  Title key;
  key.tokens = title_tokens(title);
  if (key.tokens.empty()) return std::nullopt;
  // Joined without spaces, so pairs also span word boundaries: {"ab", "cd"} gives ab, bc and cd. A
  // single character gives no pairs.
  for (const auto& t : key.tokens) key.joined += t;
  auto chars = code_points(key.joined);
  for (std::size_t k = 0; k + 1 < chars.size(); ++k)
    key.bigrams.emplace_back(chars[k], chars[k + 1]);
  sort_char_pairs(key.bigrams);
  return key;
}

void extend_name_words(std::set<std::string>& words, std::vector<std::string> list) {
  for (auto& word : list) {
    // Counts characters rather than bytes, so a lone CJK character is left out although it takes
    // several bytes.
    if (code_points(word).size() >= 2) words.insert(std::move(word));
  }
}

std::set<std::string> creator_words(const records::Manga& manga) {
  std::set<std::string> words;
  auto add = [&](const std::vector<std::string>& names) {
    for (const auto& name : names) extend_name_words(words, split_words(normalize_title(name)));
  };
  add(manga.authors);
  add(manga.artists);
  return words;
}

// A title without tokens leaves the title list empty; such a series can then match only through
// its id.
Series series_match_profile(const records::Manga& manga, std::optional<std::uint64_t> mal_id) {
  Series series;
  if (auto key = make_title(manga.title)) series.titles.push_back(std::move(*key));
  series.people = creator_words(manga);
  series.mal_id = mal_id;
  return series;
}

// An id known on one side only doesn't count, and the titles decide. Creator words play no part
// here, unlike in score_title_match.
Similarity series_similarity(const Series& a, const Series& b) {
  if (a.mal_id && b.mal_id) {
    return {*a.mal_id == *b.mal_id ? 1.0f : 0.0f, MatchKind::MalId};
  }
  return {best_title_similarity(a, b), MatchKind::Title};
}

float score_title_match(const Series& matcher, const Series& key) {
  if (matcher.mal_id && key.mal_id) return *matcher.mal_id == *key.mal_id ? 1.0f : 0.0f;
  float score = best_title_similarity(matcher, key);
  // Missing creators on either side cost nothing. With both known and no word in common, even
  // identical titles drop from 1 to 0.8.
  if (!matcher.people.empty() && !key.people.empty() &&
      std::ranges::none_of(matcher.people, [&](const auto& w) { return key.people.contains(w); })) {
    score *= 0.8f;
  }
  return score;
}

namespace {

// Whether `a` and `b` (sorted) hold a common value.
bool intersects(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() && j != b.end()) {
    if (*i == *j) return true;
    if (*i < *j) {
      ++i;
    } else {
      ++j;
    }
  }
  return false;
}

// Whether no pair of titles can reach `floor`, from the bigram counts alone: the shared pairs are
// at most the shorter count and the word part at most 1. Float rounding is monotone, so the bound
// never drops below a score the full comparison would give.
bool titles_fall_short(const Series& a, const Series& b, float floor) {
  for (const auto& ta : a.titles) {
    for (const auto& tb : b.titles) {
      const std::size_t sa = ta.bigrams.size(), sb = tb.bigrams.size();
      // Without pairs on either side the joined texts may be equal and score 1, so this can't be
      // ruled out.
      if (sa + sb == 0) return false;
      // With 3 and 9 pairs the bound is 6 / 12, so at most 0.35 + 0.3 = 0.65, short of 0.85. With
      // 5 and 7 it is about 0.88, and the full comparison must run.
      const float bound = 2.0f * static_cast<float>(std::min(sa, sb)) / static_cast<float>(sa + sb);
      if (0.7f * bound + 0.3f >= floor) return false;
    }
  }
  return true;
}

}  // namespace

// Builds an index from key to positions, starts with one group per position, then tries each
// candidate pair in ascending order. The order affects the result: if 1 and 2 share a source and
// both resemble 0, then 0 takes 1 and the group refuses 2.
std::vector<std::vector<std::size_t>> match_series(std::span<const Series> series,
                                                   std::span<const records::SeriesRef> refs,
                                                   const DuplicateFacts& facts) {
  constexpr float kSameTitle = 0.85f;
  const std::size_t n = std::min(series.size(), refs.size());
  // Candidates: positions that share a long word, a joined title or a MyAnimeList id. Each key
  // keeps its positions ascending.
  std::unordered_map<std::string, std::uint32_t> key_ids;
  std::vector<std::vector<std::uint32_t>> holders;
  std::vector<std::vector<std::uint32_t>> keys_of(n);
  for (std::size_t i = 0; i < n; ++i) {
    // A set, so a word repeated in a title adds the position to its key's list only once. The
    // prefixes keep a title "123" apart from the id 123.
    std::set<std::string> keys;
    for (const auto& title : series[i].titles) {
      for (const auto& word : title.tokens) {
        if (code_points(word).size() >= 3) keys.insert("w:" + word);
      }
      // Lets titles made only of short words, which get no word key, still meet.
      keys.insert("j:" + title.joined);
    }
    if (series[i].mal_id) keys.insert("m:" + std::to_string(*series[i].mal_id));
    for (const auto& key : keys) {
      const auto [at, added] = key_ids.try_emplace(key, static_cast<std::uint32_t>(holders.size()));
      if (added) holders.emplace_back();
      holders[at->second].push_back(static_cast<std::uint32_t>(i));
      keys_of[i].push_back(at->second);
    }
  }

  // The sources as small numbers.
  std::unordered_map<std::string_view, std::uint32_t> source_ids;
  std::vector<std::uint32_t> source_of(n);
  for (std::size_t i = 0; i < n; ++i) {
    source_of[i] =
        source_ids.try_emplace(refs[i].first.text, static_cast<std::uint32_t>(source_ids.size()))
            .first->second;
  }

  // root[i] is the lowest position in i's group. Only the entries of members and sources at a root
  // are filled; those of an absorbed group are emptied.
  std::vector<std::size_t> root(n);
  std::iota(root.begin(), root.end(), 0);
  std::vector<std::vector<std::size_t>> members(n);
  std::vector<std::vector<std::uint32_t>> sources(n);  // of each group, sorted
  for (std::size_t i = 0; i < n; ++i) {
    members[i] = {i};
    sources[i] = {source_of[i]};
  }

  // Two groups whose members share a source are kept apart; the rest is checked per pair.
  auto kept_apart = [&](std::size_t a, std::size_t b) {
    return records::duplicates::known_not_duplicates(facts, refs[a], refs[b]);
  };
  // Cheap refusals come first, and the pairwise facts last.
  auto try_merge = [&](std::size_t i, std::size_t j) {
    const std::size_t ri = root[i];
    const std::size_t rj = root[j];
    if (ri == rj || intersects(sources[ri], sources[rj])) return;
    const bool by_id = series[i].mal_id && series[j].mal_id;
    // Skipped when both ids are known, because equal ids score 1 however different the titles are.
    if (!by_id && titles_fall_short(series[i], series[j], kSameTitle)) return;
    if (series_similarity(series[i], series[j]).score < kSameTitle) return;
    // A merge joins all members, not just i and j, so each cross pair must be allowed.
    for (std::size_t a : members[ri]) {
      for (std::size_t b : members[rj]) {
        if (kept_apart(a, b)) return;
      }
    }
    const std::size_t keep = std::min(ri, rj);
    const std::size_t gone = std::max(ri, rj);
    for (std::size_t m : members[gone]) root[m] = keep;
    members[keep].insert(members[keep].end(), members[gone].begin(), members[gone].end());
    members[gone].clear();
    std::vector<std::uint32_t> united;
    // The union stays sorted, as intersects and the next union need.
    std::ranges::set_union(sources[keep], sources[gone], std::back_inserter(united));
    sources[keep] = std::move(united);
    sources[gone].clear();
  };

  // The pairs in ascending order, each once: a position meets the later holders of its keys,
  // marked in a bit set that is then read in order. A key held by more titles than the set has
  // words (a word most of a library shares) keeps a bit set of its own, so its marks are one OR
  // of words per position; such sets take no more memory than eight bytes per holder.
  const std::size_t words = (n + 63) / 64;
  const std::size_t bit_set_holders = std::max<std::size_t>(64, words);
  std::vector<std::vector<std::uint64_t>> holder_bits(holders.size());
  for (std::size_t k = 0; k < holders.size(); ++k) {
    if (holders[k].size() <= bit_set_holders) continue;
    holder_bits[k].assign(words, 0);
    for (const std::uint32_t at : holders[k]) {
      holder_bits[k][at / 64] |= std::uint64_t{1} << (at % 64);
    }
  }
  // A group that holds every source of the library merges with no other: each shares a source.
  const std::size_t all_sources = source_ids.size();
  // Shared by all rounds of the loop; each round must leave it all zero, or its marks would leak
  // into the next position's candidates.
  std::vector<std::uint64_t> later(words);
  for (std::size_t i = 0; i < n; ++i) {
    if (sources[root[i]].size() == all_sources) continue;
    std::size_t low = words;
    std::size_t high = 0;
    const std::size_t first = i + 1;
    for (const std::uint32_t k : keys_of[i]) {
      const auto& list = holders[k];
      // Also keeps first / 64 within the bit set, since a holder at or after first exists.
      if (list.back() < first) continue;
      if (!holder_bits[k].empty()) {
        const std::size_t from = first / 64;
        const std::size_t to = list.back() / 64 + 1;
        // Masks off positions up to i: for first = 70 this is word 1 with its low 6 bits cleared,
        // dropping 64 to 69.
        later[from] |= holder_bits[k][from] & (~std::uint64_t{0} << (first % 64));
        for (std::size_t w = from + 1; w < to; ++w) later[w] |= holder_bits[k][w];
        low = std::min(low, from);
        high = std::max(high, to);
        continue;
      }
      for (auto at = std::upper_bound(list.begin(), list.end(), i); at != list.end(); ++at) {
        later[*at / 64] |= std::uint64_t{1} << (*at % 64);
        low = std::min<std::size_t>(low, *at / 64);
        high = std::max<std::size_t>(high, *at / 64 + 1);
      }
    }
    for (std::size_t w = low; w < high; ++w) {
      while (later[w] != 0) {
        if (sources[root[i]].size() == all_sources) {
          // The group filled up during this round; the remaining marks are cleared rather than
          // just left, to keep the set zero for the next position.
          later[w] = 0;
          break;
        }
        const auto bit = static_cast<std::size_t>(std::countr_zero(later[w]));
        // Clears the lowest set bit, the one just read: 10100 in binary gives bit 2 and leaves
        // 10000.
        later[w] &= later[w] - 1;
        try_merge(i, w * 64 + bit);
      }
    }
  }

  std::vector<std::vector<std::size_t>> groups;
  for (auto& group : members) {
    if (group.size() < 2) continue;
    // Merging appends members, so {0, 7} joined by {3} stands as 0, 7, 3 until sorted.
    std::ranges::sort(group);
    groups.push_back(std::move(group));
  }
  sort_duplicate_groups(groups);
  return groups;
}

}  // namespace velpra::net
