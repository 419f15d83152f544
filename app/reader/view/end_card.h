#pragma once
// The card that closes a chapter: which chapter was finished, how far the series has come, and
// either the next chapter with a button to it or the note that the reader is caught up. The stage
// places it; the card keeps nothing of its own but its entry motion. UI thread only.

#include <cstddef>
#include <string>
#include <vector>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

inline constexpr fw::Duration kEndCardEntry = std::chrono::milliseconds(320);

// What the card shows of the series around the open chapter at `index` of `count` chapters.
struct EndCardFacts {
  std::size_t position = 0;  // P: the place shown, capped at the list's length
  std::size_t to_go = 0;     // R: chapters after the open one, the next included
  bool has_next = false;
  float progress = 0;  // P of N in percent
};
EndCardFacts end_card_facts(std::size_t index, std::size_t count);

// The next chapter's meta line: its group, its page count, how long ago it came out.
std::vector<std::string> end_card_meta(const Reader& reader, const records::Chapter& next,
                                       std::int64_t now_unix, fw::App& app);

// The card, or an empty element without an open chapter.
fw::AnyElement render_end_of_series(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
