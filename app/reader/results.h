#pragma once
// What the reader does when a page load ends, and the user's three answers to failed pages:
// retry one, retry them all, or put the question off. UI thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

// Stores a load's result in its page's slot when it was made for the open chapter's pages, then
// tops the loads up; starts the retry list's clearing once every retried page is back.
void apply_page_result(Reader& reader, const data::PagesKey& key, std::uint32_t index,
                       PageLoadResult result, fw::Context<Reader>& cx);

// The picture of a `Ready` page (its file, or one of its tiles) could not be made from `file`:
// `error` is the decoder's text. A file that went from the cache meanwhile is loaded again, once;
// otherwise the page turns `Failed` and offers its retries. Nothing when the page no longer shows
// that file.
void apply_picture_failure(Reader& reader, std::uint32_t index, const std::filesystem::path& file,
                           std::string_view error, fw::Context<Reader>& cx);

// Loads one failed page again, before any other.
void retry_page(Reader& reader, std::uint32_t index, fw::Context<Reader>& cx);

// "Later": remembers how many pages failed and drops the retry list.
void dismiss_retry_card(Reader& reader, fw::Context<Reader>& cx);

// ": " and the text, for a retry card's detail line.
std::string failure_suffix(std::string_view text);

}  // namespace velpra::ui::reader
