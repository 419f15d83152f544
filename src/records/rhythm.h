#pragma once
// A series' release rhythm estimated from when its chapters appeared: the chapters' publication
// times and the times the update checker found new chapters. The series page, the library's
// rhythms and the update checker share these steps, so they always agree.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "src/records/manifest.h"
#include "src/records/payloads.h"

namespace velpra::records {

// A chapter's number text with a time (Unix seconds): when it was published or found.
using ChapterTime = std::pair<std::string, std::int64_t>;

inline constexpr std::int64_t kSecondsPerDay = 86'400;
// A series quiet for longer than this (or three intervals, whichever is longer) has stalled.
inline constexpr std::int64_t kStalledFloorSeconds = 5'184'000;
// Only the last releases count, so a long history costs no more than a short one.
inline constexpr std::size_t kRhythmWindow = 10;

// The chapters that carry a publication time, as (number, time), in list order.
std::vector<ChapterTime> chapter_release_times(std::span<const Chapter> chapters);

// The middle value of the sorted list; for an even count the mean of the two middle values,
// truncated toward zero. The list must not be empty.
std::int64_t median_seconds(std::vector<std::int64_t> values);

// The rhythm of a series from its dated chapters and its found updates, at `now`; none for the
// source "local" or with fewer than three releases. Times below 1 or more than a day after now
// are ignored, later than now counts as now; one chapter number (its canonical number, else its
// trimmed text in lower case) counts once, at its earliest time; times less than a day after a
// release belong to it.
std::optional<Rhythm> estimate_rhythm(std::string_view source,
                                      std::span<const ChapterTime> chapters,
                                      std::span<const ChapterTime> updates, std::int64_t now);

}  // namespace velpra::records
