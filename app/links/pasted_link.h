#pragma once
// What a pasted text opens: a series, a chapter, a bare MangaDex chapter that must be looked up
// first, or the message saying why it opens nothing. Pure; the hosts default to the real ones.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/sources/catalog.h"

namespace velpra::ui::links {

struct PastedLinkError {
  std::string message;
  friend bool operator==(const PastedLinkError&, const PastedLinkError&) = default;
};
struct PastedSeries {
  std::string source;
  std::string series;
  friend bool operator==(const PastedSeries&, const PastedSeries&) = default;
};
struct PastedChapter {
  std::string source;
  std::string series;
  std::string chapter;
  std::optional<std::uint32_t> page;  // 1-based, as the link names it
  friend bool operator==(const PastedChapter&, const PastedChapter&) = default;
};
// A MangaDex chapter id as the link names it; its lookup turns away one that is not in the shape
// of an id before anything is asked.
struct PastedMangaDexChapter {
  std::string chapter_id;
  friend bool operator==(const PastedMangaDexChapter&, const PastedMangaDexChapter&) = default;
};

using PastedLink =
    std::variant<PastedLinkError, PastedSeries, PastedChapter, PastedMangaDexChapter>;

inline constexpr std::string_view kPasteFirstText = "Paste a link first.";
inline constexpr std::string_view kMangaDexNoTargetText =
    "This MangaDex link names no title or chapter.";
inline constexpr std::string_view kAdultOnlyLinkText =
    "This source is adult-only. Turn on adult content in Settings to open it.";
inline constexpr std::string_view kNoSeriesLinkText = "The link names no series.";

// Trims `text`, then reads it as a MangaDex site link ("title/<id>" or "chapter/<id>", the site
// also with "www."), a scanlator site link, or a Cubari reader, gallery or gist link. Empty path
// segments name nothing, so no empty id is ever opened.
PastedLink parse_pasted_link(std::string_view text, bool adult,
                             const sources::SourceHosts& hosts = {});

}  // namespace velpra::ui::links
