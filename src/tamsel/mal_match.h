#pragma once
// Which MyAnimeList entry found by a title search is the series.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "src/payloads/list_server.h"

namespace velpra::tamsel {

// The MyAnimeList id of the series among the candidates (in the server's order): a candidate
// that is not a novel matches when one of its titles equals the series title by
// net::title_words, or, for a title of two or more pieces (cut at ",", ":", "–", "—" and " - "),
// when every piece equals one of its titles. The id is given only when every matching candidate
// with a decimal id gives the same one; none for a title without letters or digits, for no
// match, and for matches that disagree.
std::optional<std::uint64_t> match_mal_id(std::string_view title,
                                          std::span<const payloads::Candidate> candidates);

}  // namespace velpra::tamsel
