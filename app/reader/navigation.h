#pragma once
// Moving the reader: to a page, one page or spread forward or back (across the chapter's ends to
// the neighbouring chapters), to a typed page number, to another chapter through the route, and
// out of the reader. Page moves end in `note_page_changed`; chapter moves write the route and the
// next render opens the chapter. UI thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

inline constexpr float kStepBackFraction = 0.02f;
inline constexpr float kEndCardRoom = 200.0f;
inline constexpr float kReaderSpringSpeed = 24.0f;
inline constexpr float kPageScrollFraction = 0.85f;

// Places the reader at page `index` (the last page when beyond it).
void go_to_page(Reader& reader, std::uint32_t index, fw::Window& window, fw::Context<Reader>& cx);

// One page or spread forward or back; past the chapter's ends, the neighbouring chapter.
void turn_forward(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);
void turn_back(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);
// Forward or back by the reading direction.
void turn_right(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);
void turn_left(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

// Scrolls the stage by 0.85 of the viewport; at the stage's bottom turns forward (a paged turn then
// shows the new spread from its top), at a paged stage's top turns back.
void page_down(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);
void page_up(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

// How far the stage is scrolled down: where a running smooth scroll is heading, else the offset.
float stage_position(const Reader& reader, fw::App& app);

// The end-of-chapter card is showing (or a running smooth scroll is bringing it).
bool end_card_in_view(const Reader& reader, const ReaderSettings& settings, fw::App& app);

// Saves the place and routes to chapter `index` of the series, at its last page or its first,
// in place of the reader's history entry.
void open_chapter_at(Reader& reader, std::size_t index, bool at_end, fw::Context<Reader>& cx);
// The next chapter, or "You're caught up" when there is none.
void open_next_chapter(Reader& reader, fw::Context<Reader>& cx);

// The first chapter of the next volume after chapter `current`, or of the volume before it; none
// when there is no such volume. A chapter without a volume differs from one with a volume.
std::optional<std::size_t> find_volume_start(std::span<const records::Chapter> chapters,
                                             std::size_t current, bool forward);
// Opens the first chapter of the next or previous volume, when there is one.
void open_adjacent_volume(Reader& reader, bool forward, fw::Context<Reader>& cx);

// A page number as typed: optional "+" then digits, white space around; none otherwise.
std::optional<std::uint32_t> parse_page_number(std::string_view text);

// The jump dialog's submit: a page of the chapter goes there and closes the dialog; anything else
// says "No such page" and keeps the dialog with its text.
void submit_page_jump(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

// Saves the place and goes back one history entry, or to the series page when there is none.
void close_reader(Reader& reader, fw::Context<Reader>& cx);

// Dim and warmth off (remembering them), or back on, in this reader and in the defaults.
void toggle_comfort_filters(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
