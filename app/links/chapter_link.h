#pragma once
// A link to a MangaDex chapter names only the chapter; the reader's route names the series too.
// `resolve_link_route` asks MangaDex for the chapter's series in the background and gives the
// reader route to open, or the text to show instead. Nothing is logged and nothing changes.

#include <expected>
#include <string>
#include <string_view>

#include "app/start/services.h"
#include "framework/async/task.h"
#include "src/mangadex/client_async.h"
#include "ui-library/router/location.h"

namespace velpra::ui::links {

// The reader route, or the text of why there is none.
using LinkRoute = std::expected<vorl::router::Location, std::string>;

inline constexpr std::string_view kInvalidChapterText = "the chapter is not valid";

// True for what a MangaDex chapter id can be: 36 characters, each a hex digit or "-". Anything
// else never reaches a request, so a link's text cannot change what is asked for.
bool is_mangadex_chapter_id(std::string_view id);

// "ch-" and the number text exactly as given when it reads as a number ("12.50" stays
// "ch-12.50"), else the chapter id (a oneshot, or a number text that is no number).
std::string chapter_reference(std::string_view number, std::string_view chapter_id);

// The reader route of the chapter, opening where the reader decides (no page is named: a page of
// 0 would open at the last page and mark the chapter read). An id that is no MangaDex id gives
// "the chapter is not valid" at once. Awaited on the UI thread; the fetch runs on the I/O runtime
// and runs to its end even when the caller stops waiting, its answer then dropped.
fw::Task<LinkRoute> resolve_link_route(start::Services services, std::string chapter_id);

// The same steps over a fetch already made (the test's way in): the fetch is run on the I/O
// runtime; one that throws or is cancelled gives "background task failed: " and why.
fw::Task<LinkRoute> resolve_fetched_link(fw::Task<mangadex::Result<mangadex::ChapterLinkTarget>> fetch);

}  // namespace velpra::ui::links
