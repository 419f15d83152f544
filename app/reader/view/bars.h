#pragma once
// The reader's controls over the stage while the pages are ready: the top bar (the head bar in a
// slide-and-fade), the bottom bar (turn buttons, page slider, page count, auto-scroll start), the
// auto-scroll bar, the card that offers to fetch failed pages again, the hint to switch to the
// webtoon layout, and the corner that stays while the bars are away. Each render function gives
// nothing when its element does not show this frame. UI thread only.

#include <cstddef>
#include <optional>
#include <string>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

// How the bars come and go.
inline constexpr fw::Duration kBarsPresence = std::chrono::milliseconds(180);

// The bottom bar's count: "7 / 20", "7–8 / 20" for a spread, "End / 20" on the end card.
std::string page_count_text(const Reader& reader, const ReaderSettings& settings);

std::optional<fw::AnyElement> render_reader_top_bar(Reader& reader, const ReaderSettings& settings,
                                                    fw::Window& window, fw::Context<Reader>& cx);
std::optional<fw::AnyElement> render_reader_bottom_bar(Reader& reader,
                                                       const ReaderSettings& settings,
                                                       fw::Window& window,
                                                       fw::Context<Reader>& cx);

// While auto-scroll runs or is paused.
std::optional<fw::AnyElement> render_auto_scroll_bar(Reader& reader,
                                                     const ReaderSettings& settings,
                                                     fw::Window& window, fw::Context<Reader>& cx);

// How far a fetch-all batch has come.
struct FetchAllProgress {
  std::size_t total = 0;
  std::size_t tried = 0;  // no longer waiting or loading
  std::size_t back = 0;   // tried and not failed
  std::optional<std::string> last_error;
};
// None while no batch runs.
std::optional<FetchAllProgress> fetch_all_progress(const Reader& reader);

enum class RetryCardState : std::uint8_t { Missing, Fetching, StillFailing, AllBack };
struct RetryCardContent {
  RetryCardState state = RetryCardState::Missing;
  std::string title;
  std::string description;
  float progress = 0;  // 0 to 100, while fetching
};
// What the retry card says this frame; none when it does not show.
std::optional<RetryCardContent> retry_card_content(const Reader& reader);
std::optional<fw::AnyElement> render_retry_card(Reader& reader, fw::Window& window,
                                                fw::Context<Reader>& cx);

// Most decoded pages are long strips and the reader is not in the webtoon layout.
bool webtoon_hint_due(const Reader& reader, const ReaderSettings& settings);
std::optional<fw::AnyElement> render_webtoon_hint(Reader& reader, const ReaderSettings& settings,
                                                  fw::Window& window, fw::Context<Reader>& cx);
// While the controls are away: incognito and the page number, when either is wanted.
std::optional<fw::AnyElement> render_incognito_corner(Reader& reader,
                                                      const ReaderSettings& settings,
                                                      fw::Window& window,
                                                      fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
