/*
 * Maps the series format to its text and back through one table, which the codec defined at the
 * end also uses, so the functions and the JSON form share the same three spellings.
 */
#include "src/records/manga_format.h"

#include "base/json/codec.h"

namespace velpra::records {
namespace {

constexpr json::EnumText<MangaFormat> kFormatTexts[] = {
    {MangaFormat::Manga, "manga"},
    {MangaFormat::Webtoon, "webtoon"},
    {MangaFormat::Comic, "comic"},
};
constexpr json::Enum<MangaFormat> kFormat{kFormatTexts};

}  // namespace

std::string_view format_text(MangaFormat format) {
  for (const auto& t : kFormatTexts) {
    if (t.value == format) return t.text;
  }
  // Reached only by a value outside the three enumerators, such as one made by a cast.
  return "manga";
}

std::optional<MangaFormat> parse_format_text(std::string_view text) {
  for (const auto& t : kFormatTexts) {
    if (t.text == text) return t.value;
  }
  return std::nullopt;
}

std::string debug_text(MangaFormat format) {
  switch (format) {
    case MangaFormat::Manga:
      return "Manga";
    case MangaFormat::Webtoon:
      return "Webtoon";
    case MangaFormat::Comic:
      return "Comic";
  }
  return "Manga";
}

}  // namespace velpra::records

VELPRA_JSON_DEFINE_CODEC(velpra::records::MangaFormat, velpra::records::kFormat)
