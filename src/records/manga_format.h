#pragma once
// How a series is published. There is no default: where a source does not say, the format is
// absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/json.h"

namespace velpra::records {

enum class MangaFormat : std::uint8_t {
  Manga,    // "manga": page by page
  Webtoon,  // "webtoon": one long vertical strip
  Comic,    // "comic": page by page
};

// "manga", "webtoon" or "comic".
std::string_view format_text(MangaFormat format);

// The format of exactly one of those three texts (case-sensitive); none for any other text.
std::optional<MangaFormat> parse_format_text(std::string_view text);

// The variant's name: Manga, Webtoon, Comic.
std::string debug_text(MangaFormat format);

}  // namespace velpra::records

// The format's text; the form {"manga": null} reads too (and, from a parsed value, {"manga": {}}).
VELPRA_JSON_CODEC(velpra::records::MangaFormat);
