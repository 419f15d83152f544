#pragma once
// What every observed query of the application shares: the freshness and retry rules of its
// members and the invalidation that follows a database write. Members reading the library
// database have cache keys starting with "db" and resolve unset options against the client's local
// set; those reading outside sources ("search", "series", "pages") against the network set.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/app/app.h"

namespace velpra::ui::data {

// The first segment of every cache key that reads the library database.
inline constexpr std::string_view kDbSegment = "db";

inline constexpr std::chrono::seconds kDbStaleTime{60};
inline constexpr std::chrono::seconds kPagesStaleTime{600};
inline constexpr std::chrono::seconds kSearchStaleTime{300};
inline constexpr std::chrono::seconds kSeriesStaleTime{600};
// How old a series' stored manifest counts as initial data: older than its stale time, so the
// series page shows it at once and asks the source at once.
inline constexpr std::chrono::seconds kSeriesInitialDataAge{1200};
inline constexpr std::chrono::milliseconds kDownloadsPollInterval{750};
inline constexpr std::uint32_t kPagesRetry = 1;
inline constexpr std::uint32_t kSeriesRetry = 1;

// A source's answer that asks for a pause: a search does not retry after it.
inline constexpr std::string_view kRateLimitText =
    "the source asked to slow down. Try again in a moment.";

// The search's retry rule: once, after a first failure that is not the rate-limit answer.
bool search_retry_rule(std::uint32_t attempt, const std::string& error);

// Marks stale every cached query whose cache key starts with "db" and refetches the observed
// ones; run after every database write.
void invalidate_db_queries(fw::App& app);

}  // namespace velpra::ui::data
