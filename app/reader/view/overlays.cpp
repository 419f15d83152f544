/*
 * Collects what lies over the stage into one list, whose order is the paint order. Controls that
 * may have nothing to show go through add, while the dialogs and the page overview are appended on
 * every call.
 */
#include "app/reader/view/overlays.h"

#include "app/reader/overview/overview.h"
#include "app/reader/view/bars.h"
#include "app/reader/view/floating_bar.h"
#include "app/reader/view/modals.h"

namespace velpra::ui::reader {

std::vector<fw::AnyElement> reader_overlays(Reader& reader, const ReaderSettings& settings,
                                            fw::Window& window, fw::Context<Reader>& cx) {
  std::vector<fw::AnyElement> out;
  // An empty optional is skipped, so the list has no placeholder and its length varies between
  // calls.
  auto add = [&](std::optional<fw::AnyElement> element) {
    if (element) out.push_back(std::move(*element));
  };
  add(render_auto_scroll_bar(reader, settings, window, cx));
  add(render_retry_card(reader, window, cx));
  add(render_reader_top_bar(reader, settings, window, cx));
  add(render_reader_bottom_bar(reader, settings, window, cx));
  // One test picks between the two, so the hint and the corner never appear together.
  if (controls_shown(reader)) {
    add(render_webtoon_hint(reader, settings, window, cx));
  } else {
    add(render_incognito_corner(reader, settings, window, cx));
  }
  out.push_back(render_reader_settings_slideover(reader, window, cx));
  out.push_back(render_jump_modal(reader, window, cx));
  out.push_back(render_shortcuts_modal(reader, window, cx));
  out.push_back(render_page_overview(reader, settings, window, cx));
  return out;
}

}  // namespace velpra::ui::reader
