#include "src/records/manga_format.h"

namespace velpra::records {

std::string_view format_text(MangaFormat format) {
  switch (format) {
    case MangaFormat::Manga:
      return "manga";
    case MangaFormat::Webtoon:
      return "webtoon";
    case MangaFormat::Comic:
      return "comic";
  }
  return "manga";
}

std::optional<MangaFormat> parse_format_text(std::string_view text) {
  for (const auto f : {MangaFormat::Manga, MangaFormat::Webtoon, MangaFormat::Comic}) {
    if (format_text(f) == text) return f;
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
