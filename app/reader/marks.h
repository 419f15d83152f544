#pragma once
// What the reader records or hands out about the page being read: a chapter becomes read when its
// end is reached (counted for the day, marked, and once per reader an offer to mark the unread
// chapters before it), a bookmark on the current page, and a link to the page. Database writes go
// through the reader's queue; their toasts show when they complete. UI thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

inline constexpr std::string_view kMarkEarlierToastId = "reader-mark-earlier";

// Counts the open chapter once per reader and marks it read; a mark that failed is tried again
// at the next call. Nothing in incognito.
void mark_chapter_read(Reader& reader, fw::Context<Reader>& cx);

// The earlier chapters to offer marking, in list order: none for the first chapter or when the
// chapter just before is read.
std::vector<records::ChapterId> earlier_unread_chapters(
    const std::vector<records::Chapter>& chapters, std::uint32_t chapter_index,
    const std::unordered_set<records::ChapterId>& read);

// "1 chapter before this one is unread." or "{} chapters before this one are unread.".
std::string mark_earlier_description(std::size_t count);

// Adds or removes the bookmark of the current page as the last fetched series state has it.
void toggle_page_bookmark(Reader& reader, fw::Context<Reader>& cx);

// The Cubari web reader's page for MangaDex and Cubari-proxy series with a chapter number, else
// the series' own address.
std::string page_link(std::string_view source_id, std::string_view manga_id,
                      const records::Chapter& chapter, std::uint32_t page,
                      const records::Attribution& attribution);

// Copies the current page's link and says so.
void copy_page_link(Reader& reader, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
