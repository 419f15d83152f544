#include "src/tamsel/mal_match.h"

#include "src/net/title_text.h"
#include "src/net/title_words.h"

namespace velpra::tamsel {

std::optional<std::uint64_t> match_mal_id(std::string_view title,
                                          std::span<const payloads::Candidate> candidates) {
  const std::string words = net::title_words(title);
  if (words.empty()) return std::nullopt;
  const auto segments = net::title_segments(title);
  std::optional<std::uint64_t> found;
  std::size_t from = 0;
  while (auto match = payloads::next_matching_candidate_id(candidates, from, words, segments)) {
    // Two entries that both fit the title leave it open which one the series is.
    if (found && *found != match->external_id) return std::nullopt;
    found = match->external_id;
    from = match->next;
  }
  return found;
}

}  // namespace velpra::tamsel
