#pragma once
// Which pages of the open chapter the reader holds and in which order they load: the spreads of
// the paged layout, the pages on screen, the load list around them, the loads themselves (at most
// four at once), the retry of failed pages, and the next chapter's page list and first pages
// fetched ahead. UI thread only.

#include <cstdint>
#include <utility>
#include <vector>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

inline constexpr float kWideRatio = 1.1f;
inline constexpr std::string_view kWideNameMark = "_w.";
inline constexpr std::size_t kMaxRunningLoads = 4;
inline constexpr std::uint32_t kNextListDistance = 3;

// The spreads of the open chapter's pages; empty without a page list.
std::vector<Spread> compute_spreads(const Reader& reader, const ReaderSettings& settings);

// Wider than 1.1 × its height once loaded, or a remote page whose file name holds "_w."; never
// with `detect` off or without a page list.
bool is_wide_page(const Reader& reader, std::uint32_t index, bool detect);

// Single pages are forced on a portrait stage under the responsive layout with pairing only
// while wide.
bool single_pages_forced(const Reader& reader, const ReaderSettings& settings);

// The flags pages are loaded with: trimmed margins, and edge samples for automatic pairing.
PageLoadOptions page_load_flags(const Reader& reader, const ReaderSettings& settings);

// The pages on screen, end exclusive; (0, 0) without pages.
std::pair<std::uint32_t, std::uint32_t> visible_page_range(const Reader& reader,
                                                           const ReaderSettings& settings);

// Brings the wanted pages, the running loads and the slots in line with the position and the
// settings and starts the loads that are due.
void schedule_page_loads(Reader& reader, fw::Context<Reader>& cx);

// Up to four minus the running loads requests, from `wanted` in order.
std::vector<PageRequest> collect_page_requests(const PageList& list);

// One load task per request; a page not merely marked for reload shows as loading.
void start_page_loads(Reader& reader, std::vector<PageRequest> requests, fw::Context<Reader>& cx);

// Queues every failed page again and keeps them as the retry list.
void retry_failed_pages(Reader& reader, fw::Context<Reader>& cx);

// Near the end of the chapter, starts the next chapter's page list.
void prefetch_next_chapter_page_list(Reader& reader, fw::App& app);

// Once the next chapter's page list is known, loads its first pages into the caches.
void preload_next_chapter_pages(Reader& reader, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
