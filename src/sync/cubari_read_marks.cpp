/*
 * Walks a document's read-chapter keys with the caller's span as the cursor: each step of
 * next_read_chapter_id shortens it, and read_chapter_ids repeats the step until nothing is left.
 */
#include "src/sync/cubari_read_marks.h"

namespace velpra::sync {

bool is_mangadex_document_source(std::string_view source) {
  return source == "mangadex" || source == "md";
}

std::optional<std::string_view> next_read_chapter_id(std::span<const std::string>& keys,
                                                     bool mangadex_source) {
  constexpr std::string_view kPrefix = "ch-";
  while (!keys.empty()) {
    const std::string_view key = keys.front();
    // Advancing before the tests drops skipped keys too, so the loop ends.
    keys = keys.subspan(1);
    if (!mangadex_source) return key;
    if (key.starts_with(kPrefix)) return key.substr(kPrefix.size());
  }
  return std::nullopt;
}

// The loop tests the optional, not the text, so the empty id of a bare "ch-" is kept and does not
// stop it.
std::vector<std::string> read_chapter_ids(std::span<const std::string> keys,
                                          bool mangadex_source) {
  std::vector<std::string> ids;
  while (const auto id = next_read_chapter_id(keys, mangadex_source)) ids.emplace_back(*id);
  return ids;
}

}  // namespace velpra::sync
