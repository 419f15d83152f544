#pragma once
// Which chapters a Cubari-compatible series document marks read. Cubari keys MangaDex chapters
// as "ch-" followed by the chapter id; other sources key them by the id itself.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velpra::sync {

// A document's source counts as MangaDex when it is "mangadex" or "md".
bool is_mangadex_document_source(std::string_view source);

// Takes keys from the front of `keys` until one names a chapter and returns that chapter's id
// (a view into the key); `keys` is left after it. For a MangaDex document only keys beginning
// with "ch-" count and the id is the rest ("ch-" alone gives the empty id); for other sources
// every key is the id. None once the keys run out.
std::optional<std::string_view> next_read_chapter_id(std::span<const std::string>& keys,
                                                     bool mangadex_source);

// Every chapter id the keys name, in key order.
std::vector<std::string> read_chapter_ids(std::span<const std::string> keys,
                                          bool mangadex_source);

}  // namespace velpra::sync
