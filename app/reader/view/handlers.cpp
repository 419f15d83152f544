/*
 * Sets the signal that shows or hides the page-jump dialog, and matches released keys by name
 * against a fixed list before the stage's scroll handle goes to the hold reset.
 */
#include "app/reader/view/handlers.h"

#include <array>
#include <string_view>

#include "ui-library/components/scroll_spring.h"

namespace velpra::ui::reader {

void open_page_jump(Reader& reader, fw::Window&, fw::Context<Reader>& cx) {
  reader.jump_open.set(true, cx);
}

void cancel_page_jump(Reader& reader, fw::Context<Reader>& cx) { reader.jump_open.set(false, cx); }

bool ends_held_scroll(std::string_view key) {
  constexpr std::array<std::string_view, 7> kScrollKeys = {"up",    "down",   "left",    "right",
                                                           "space", "pageup", "pagedown"};
  for (const std::string_view name : kScrollKeys) {
    if (key == name) return true;
  }
  return false;
}

void release_held_scroll_key(Reader& reader, const fw::KeyUpEvent& event, fw::Context<Reader>& cx) {
  // The handle passed is the stage's, so a spring running elsewhere on the page keeps its timing.
  if (ends_held_scroll(event.keystroke.key))
    vorl::components::end_spring_scroll_hold(cx.app(), reader.scroll);
}

}  // namespace velpra::ui::reader
