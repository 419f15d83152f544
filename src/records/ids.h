#pragma once
// The identifiers every part of Velpra speaks in: a source, a series within its source, a
// chapter within its series. Each holds its text exactly as given (never trimmed, case-folded or
// checked; the empty text is an identifier too), and the three never mix.

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/json/json.h"

namespace velpra::records {

// A source of series: "mangadex", "local", "cubari-proxy:" and a gallery kind, …
struct SourceId {
  std::string text;
  friend bool operator==(const SourceId&, const SourceId&) = default;
  friend std::strong_ordering operator<=>(const SourceId&, const SourceId&) = default;
};

// A series within its source, as the source names it.
struct MangaId {
  std::string text;
  friend bool operator==(const MangaId&, const MangaId&) = default;
  friend std::strong_ordering operator<=>(const MangaId&, const MangaId&) = default;
};

// A chapter within its series, as the source names it.
struct ChapterId {
  std::string text;
  friend bool operator==(const ChapterId&, const ChapterId&) = default;
  friend std::strong_ordering operator<=>(const ChapterId&, const ChapterId&) = default;
};

// A series everywhere: (source id, manga id).
using SeriesRef = std::pair<SourceId, MangaId>;

// SourceId("mangadex"), MangaId("…"), ChapterId("…").
std::string debug_text(const SourceId& id);
std::string debug_text(const MangaId& id);
std::string debug_text(const ChapterId& id);

}  // namespace velpra::records

// Each identifier's JSON form is a bare string holding its text.
VELPRA_JSON_CODEC(velpra::records::SourceId);
VELPRA_JSON_CODEC(velpra::records::MangaId);
VELPRA_JSON_CODEC(velpra::records::ChapterId);

template <>
struct std::hash<velpra::records::SourceId> {
  std::size_t operator()(const velpra::records::SourceId& id) const noexcept {
    return std::hash<std::string_view>{}(id.text);
  }
};
template <>
struct std::hash<velpra::records::MangaId> {
  std::size_t operator()(const velpra::records::MangaId& id) const noexcept {
    return std::hash<std::string_view>{}(id.text);
  }
};
template <>
struct std::hash<velpra::records::ChapterId> {
  std::size_t operator()(const velpra::records::ChapterId& id) const noexcept {
    return std::hash<std::string_view>{}(id.text);
  }
};
// Series keys hash both ids apart: ("ab", "c") and ("a", "bc") are different series.
template <>
struct std::hash<velpra::records::SeriesRef> {
  std::size_t operator()(const velpra::records::SeriesRef& key) const noexcept {
    const std::size_t a = std::hash<std::string_view>{}(key.first.text);
    const std::size_t b = std::hash<std::string_view>{}(key.second.text);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
