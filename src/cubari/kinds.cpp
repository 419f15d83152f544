/*
 * Resolves source words to canonical kinds and display names by exact, case-sensitive search
 * through two constant tables.
 */
#include "src/cubari/kinds.h"

#include <array>
#include <utility>

namespace velpra::cubari {
namespace {

// The second word of each pair is also a key of kKinds; an alias hit returns it without looking
// there.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kAliases{{
    {"mk", "mangakatana"},
    {"wc", "weebcentral"},
    {"weeb-central", "weebcentral"},
    {"imagechest", "imgchest"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kKinds{{
    {"imgur", "Imgur"},
    {"imgbb", "imgBB"},
    {"catbox", "Catbox"},
    {"imgbox", "imgbox"},
    {"reddit", "Reddit"},
    {"dynasty", "Dynasty Scans"},
    {"nhentai", "NHentai"},
    {"imgchest", "ImageChest"},
    {"mangakatana", "MangaKatana"},
    {"weebcentral", "WeebCentral"},
    {"mangadventure", "MangAdventure"},
}};

}  // namespace

std::optional<std::string_view> proxy_kind_of_source(std::string_view word) {
  for (const auto& [alias, kind] : kAliases) {
    if (word == alias) return kind;
  }
  for (const auto& [kind, label] : kKinds) {
    // The result views the table's literal, not the caller's text, so it stays valid after the
    // argument is gone.
    if (word == kind) return kind;
  }
  return std::nullopt;
}

std::string proxy_kind_label(std::string_view word) {
  for (const auto& [kind, label] : kKinds) {
    if (word == kind) return std::string(label);
  }
  return std::string(word);
}

}  // namespace velpra::cubari
