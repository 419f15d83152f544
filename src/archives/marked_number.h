#pragma once
// Finding the number in a file name that a marker word names ("vol.2", "ch 15"), for telling
// volume and chapter numbers apart in archive and folder names.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace velpra::archives {

// A run of ASCII digits in a name, with its byte offset.
struct DigitRun {
  std::size_t offset = 0;
  std::string_view digits;
};

inline constexpr std::string_view kVolumeMarkers[] = {"vol", "volume", "v", "tome", "band"};
inline constexpr std::string_view kChapterMarkers[] = {"ch",      "chapter", "chap", "c",
                                                       "#",       "episode", "ep",   "kapitel"};

// The first run whose preceding text, less trailing " ", "-", "." and "_", ends with one of the
// words (a plain suffix test, so "monarch" ends with "ch"). The name is expected lower-cased.
std::optional<DigitRun> find_marked_number(std::string_view lower_name,
                                           std::span<const DigitRun> runs,
                                           std::span<const std::string_view> markers);

}  // namespace velpra::archives
