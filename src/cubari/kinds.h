#pragma once
// The gallery and site kinds that Cubari's proxy reads, and their display names.

#include <optional>
#include <string>
#include <string_view>

namespace velpra::cubari {

// The canonical kind a source word names: the aliases "mk" (mangakatana), "wc" and
// "weeb-central" (weebcentral) and "imagechest" (imgchest) first, then exactly (case matters)
// imgur, imgbb, catbox, imgbox, reddit, dynasty, nhentai, imgchest, mangakatana, weebcentral and
// mangadventure. None for any other word.
std::optional<std::string_view> proxy_kind_of_source(std::string_view word);

// The display name of a kind word ("imgchest" is "ImageChest"); any other word, an alias
// included, is its own label.
std::string proxy_kind_label(std::string_view word);

// The one kind whose series are adult-only.
inline constexpr std::string_view kAdultOnlyKind = "nhentai";

}  // namespace velpra::cubari
