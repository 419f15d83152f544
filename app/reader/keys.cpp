/*
 * Turns key-down events into reader actions and reports whether the key was taken.
 * handle_reader_key leaves keys alone while an overlay is open, sends modified keys to zooming
 * alone, then applies the hide-everything gate, and at last dispatches by the length of the key's
 * name: one character to single_character_key, longer names to named_key. Both work on the shared
 * Reader and a copy of its settings, and both treat an auto_scroll of 2 as stopped. Zoom keys end
 * in set_reader_zoom, whether they step through kZoomSteps or reset to 1. The full-screen helpers
 * reach the native window through its handle.
 */
#include "app/reader/keys.h"

#include <cmath>

#include "app/reader/actions.h"
#include "app/reader/loads.h"
#include "app/reader/marks.h"
#include "app/reader/navigation.h"
#include "app/reader/pointer.h"
#include "app/reader/settings/toggles.h"
#include "app/reader/timers.h"
#include "app/reader/zoom_anchor.h"
#include "framework/window/window_host.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/scroll_spring.h"

namespace velpra::ui::reader {

namespace {

using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;

constexpr std::uint8_t kKeysVertical = vorl::components::kVerticalAxis;

// Every mode but Paged counts as a strip, so a mode added to ReaderMode gets the strip keys unless
// this test changes.
bool strip_mode(const ReaderSettings& settings) { return settings.mode != ReaderMode::Paged; }

// The key as the tables name it: "?" and "+" also from their shifted keys and produced text.
std::string table_key(const fw::Keystroke& stroke) {
  // A stroke without produced text compares as empty, so the key name and shift alone decide: "/"
  // with shift still becomes "?".
  const auto produced = stroke.key_char.value_or("");
  if (stroke.key == "?" || produced == "?" || (stroke.key == "/" && stroke.modifiers.shift))
    return "?";
  // Unshifted "=" keeps its own name here; zoom_key accepts it beside "+".
  if (stroke.key == "+" || produced == "+" || (stroke.key == "=" && stroke.modifiers.shift))
    return "+";
  if (produced == "-") return "-";
  return stroke.key;
}

void scroll_stage_by(Reader& reader, float delta, fw::Window& window, fw::Context<Reader>& cx) {
  vorl::components::spring_scroll_by(window, cx, reader.scroll, kKeysVertical, delta,
                                     kReaderSpringSpeed, cx.entity_id());
}

void hold_scroll(Reader& reader, float direction, const ReaderSettings& settings,
                 fw::Window& window, fw::Context<Reader>& cx) {
  // The speed follows the user's scroll step: a scroll_step of 80 gives 80 × 18.75 = 1500 per
  // second, with the sign of direction.
  vorl::components::spring_scroll_held(
      window, cx, reader.scroll, kKeysVertical, direction,
      static_cast<float>(settings.scroll_step) * kHeldScrollPerStep, cx.entity_id());
}

void paging_key(Reader& reader, bool backwards, bool held, fw::Window& window,
                fw::Context<Reader>& cx) {
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  // A page step belongs to the first press. Repeats skip it, so in paged mode a held key does
  // nothing more than hide idle controls, while in a strip they keep the held scroll going.
  if (!held) {
    if (backwards) {
      page_up(reader, window, cx);
    } else {
      page_down(reader, window, cx);
    }
  }
  if (strip_mode(settings)) hold_scroll(reader, backwards ? -1.0f : 1.0f, settings, window, cx);
  hide_controls_if_idle(reader, cx);
}

// "+" (or "="), "-" and "0" zoom with or without a modifier held.
bool zoom_key(Reader& reader, const std::string& key, fw::Context<Reader>& cx) {
  if (key == "+" || key == "=") {
    step_zoom(reader, 1, cx);
  } else if (key == "-") {
    step_zoom(reader, -1, cx);
  } else if (key == "0") {
    set_reader_zoom(reader, 1.0f, cx);
  } else {
    return false;
  }
  return true;
}

bool single_character_key(Reader& reader, const std::string& key, const fw::KeyDownEvent& event,
                          fw::Window& window, fw::Context<Reader>& cx) {
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  if (zoom_key(reader, key, cx)) return true;
  if (key == "," || key == ".") {
    open_adjacent_volume(reader, key == ".", cx);
  } else if (key == "?") {
    reader.shortcuts_open.set(true, cx);
  } else if (key == "[") {
    open_previous_chapter(reader, cx);
  } else if (key == "]") {
    open_next_chapter(reader, cx);
  } else if (key == "a") {
    // Returning false leaves "a" unhandled in paged mode, where there is no strip to scroll.
    if (!strip_mode(settings)) return false;
    toggle_auto_scroll(reader, cx);
  } else if (key == "b") {
    toggle_page_bookmark(reader, cx);
  } else if (key == "d") {
    switch_direction(reader, window, cx);
  } else if (key == "f") {
    cycle_page_size(reader, window, cx);
  } else if (key == "g") {
    open_page_overview(reader, window, cx);
  } else if (key == "h") {
    // From here on handle_reader_key takes no unmodified key but "h", which is the way back.
    reader.hide_everything = true;
    cx.notify();
  } else if (key == "j") {
    reader.jump_open.set(true, cx);
    reveal_controls(reader, cx);
    // Focus moves last, once the jump is open and the controls are shown, so that typing goes to
    // the page number.
    window.focus(reader.jump_input.read(cx).focus_handle);
  } else if (key == "l") {
    cycle_layout(reader, window, cx);
  } else if (key == "n") {
    toggle_controls_pinned(reader, cx);
  } else if (key == "o") {
    reader.settings_open.set(true, cx);
  } else if (key == "q") {
    cycle_pages_per_view(reader, window, cx);
  } else if (key == "r") {
    copy_page_link(reader, cx);
  } else if (key == "s") {
    toggle_page_rail(reader, cx);
    reveal_controls(reader, cx);
  } else if (key == "w") {
    toggle_comfort_filters(reader, window, cx);
  } else if (key == "x") {
    shift_double_pages(reader, window, cx);
  } else if (key == "z") {
    toggle_distraction_free(reader, cx);
  } else {
    return false;
  }
  static_cast<void>(event);
  return true;
}

bool named_key(Reader& reader, const std::string& key, const fw::KeyDownEvent& event,
               fw::Window& window, fw::Context<Reader>& cx) {
  const ReaderSettings settings = reader.settings.get_untracked(cx);
  const bool held = event.is_held;
  const bool shift = event.keystroke.modifiers.shift;
  if (key == "up" || key == "down") {
    const float direction = key == "up" ? -1.0f : 1.0f;
    // Up and down have two meanings: with auto-scroll stopped they scroll the stage, otherwise
    // (running or paused) they change its speed. Repeats in the second case are swallowed, so one
    // press is one speed step.
    if (reader.auto_scroll == 2) {
      // The first press moves a full step and also starts the held scroll; repeats only feed the
      // held scroll.
      if (!held) scroll_stage_by(reader, direction * settings.scroll_step, window, cx);
      hold_scroll(reader, direction, settings, window, cx);
      cx.notify();
    } else if (!held) {
      step_auto_scroll_speed(reader, key == "up" ? -1 : 1, cx);
    }
    return true;
  }
  if (key == "left" || key == "right") {
    const bool forward_right = settings.direction == ReadingDirection::LeftToRight;
    if (!strip_mode(settings) || settings.arrows_turn_in_strip) {
      // Just repeats are rate limited; a fresh press turns at once, however soon it follows. A
      // repeat 250 ms after the last turn is swallowed but still reported as handled, and one at
      // 260 ms turns.
      if (held && cx.app().now() - reader.last_turn_at < kKeyRepeatTurnGap) return true;
      if (key == "right") {
        turn_right(reader, window, cx);
      } else {
        turn_left(reader, window, cx);
      }
      hide_controls_if_idle(reader, cx);
      return true;
    }
    // Forward is right when reading left to right and left otherwise. Right gives true == true, so
    // 1; with right-to-left reading it gives true == false, so -1, and left gives false == false,
    // so 1.
    const float direction = (key == "right") == forward_right ? 1.0f : -1.0f;
    if (!held) {
      scroll_stage_by(reader,
                      direction * kPageScrollFraction * reader.viewport.viewport_size.height,
                      window, cx);
    }
    hold_scroll(reader, direction, settings, window, cx);
    hide_controls_if_idle(reader, cx);
    cx.notify();
    return true;
  }
  if (key == "home") {
    go_to_page(reader, 0, window, cx);
    return true;
  }
  if (key == "end") {
    // The empty check must come before the subtraction: size() - 1 on an empty list would wrap to
    // a huge index. With nothing loaded the key is still taken.
    if (reader.open && reader.open->page_list && !reader.open->page_list->pages.empty()) {
      go_to_page(reader, static_cast<std::uint32_t>(reader.open->page_list->pages.size() - 1),
                 window, cx);
    }
    return true;
  }
  if (key == "f11") {
    toggle_window_fullscreen(window, cx);
    return true;
  }
  if (key == "space") {
    // While auto-scroll is running or paused, plain space belongs to it, and repeats are swallowed
    // so that holding the key acts once. Shift+space skips this and pages backwards.
    if (reader.auto_scroll != 2 && !shift) {
      if (!held) pause_auto_scroll(reader, cx);
      return true;
    }
    paging_key(reader, shift, held, window, cx);
    return true;
  }
  if (key == "pageup" || key == "pagedown") {
    // Shift forces backwards and does not flip: shift+pagedown goes up, and shift+pageup goes up
    // as well.
    paging_key(reader, key == "pageup" || shift, held, window, cx);
    return true;
  }
  if (key == "enter") {
    // Away from the end card Enter is reported as unhandled and can go on to other handlers.
    if (!end_card_in_view(reader, settings, cx)) return false;
    open_next_chapter(reader, cx);
    return true;
  }
  if (key == "escape") {
    // The layout switch is read as it is now, not as the reader found it when it opened.
    if (reader.auto_scroll != 2) {
      reader.auto_scroll = 2;
      cx.notify();
    } else if (reader.distraction_free) {
      toggle_distraction_free(reader, cx);
    } else if (!vorl::components::touch_layout(cx.app()) && window_fullscreen(window, cx)) {
      toggle_window_fullscreen(window, cx);
    } else {
      close_reader(reader, cx);
    }
    return true;
  }
  return false;
}

}  // namespace

void set_reader_zoom(Reader& reader, float zoom, fw::Context<Reader>& cx) {
  if (relayout_reader_for_scale(reader.zoom, reader_scroll_now(reader), zoom, std::nullopt)) {
    cx.notify();
  }
}

bool window_fullscreen(fw::Window& window, fw::App& app) {
  const auto handle = fw::window_handle_of(app, window);
  if (!handle) return false;
  auto mode =
      fw::update_window(app, *handle, [](fw::Window&, fw::PlatformWindow& native, fw::App&) {
        return native.mode() == fw::WindowMode::Fullscreen;
      });
  // The result is empty when the window could not be updated, which counts as not full screen.
  return mode && *mode;
}

void toggle_window_fullscreen(fw::Window& window, fw::App& app) {
  const auto handle = fw::window_handle_of(app, window);
  if (!handle) return;
  // The callback runs after this function has returned, so it owns a copy of the handle and looks
  // the window up again instead of keeping the reference.
  app.defer([handle = *handle](fw::App& app) {
    static_cast<void>(fw::update_window(
        app, handle,
        [](fw::Window&, fw::PlatformWindow& native, fw::App&) { native.toggle_fullscreen(); }));
  });
}


float stepped_zoom(float zoom, int delta) {
  // The small allowance keeps a zoom that lies a rounding error above a step on that step, instead
  // of moving it up to the next one.
  const float x = zoom - 0.001f;
  // Starts at the last step for a zoom above the whole list: 9.0 finds no match, counts as 3.0,
  // and one step out gives 2.0.
  int index = static_cast<int>(kZoomSteps.size()) - 1;
  for (std::size_t i = 0; i < kZoomSteps.size(); ++i) {
    if (kZoomSteps[i] >= x) {
      index = static_cast<int>(i);
      break;
    }
  }
  // For 1.1 the search stops at 1.25 (index 5); +1 gives 1.5 and -1 gives 1.0. The clamp makes a
  // step past either end stay at that end.
  index = std::clamp(index + delta, 0, static_cast<int>(kZoomSteps.size()) - 1);
  return kZoomSteps[static_cast<std::size_t>(index)];
}

void step_zoom(Reader& reader, int delta, fw::Context<Reader>& cx) {
  set_reader_zoom(reader, stepped_zoom(reader.zoom.zoom, delta), cx);
}

bool handle_reader_key(Reader& reader, const fw::KeyDownEvent& event, fw::Window& window,
                       fw::Context<Reader>& cx) {
  // Must stay first, so that even modified zoom keys are refused while an overlay is open.
  if (any_overlay_open(reader, cx)) return false;
  const fw::Modifiers& mods = event.keystroke.modifiers;
  const std::string key = table_key(event.keystroke);
  // Shift is left out on purpose of the table, since "?" and shift+space need it. As this comes
  // before the hide_everything check, Ctrl with "+" still zooms while everything is hidden.
  if (mods.control || mods.alt || mods.platform) return zoom_key(reader, key, cx);
  if (reader.hide_everything) {
    if (key != "h") return false;
    reader.hide_everything = false;
    cx.notify();
    return true;
  }
  // A focused button on the end card needs these keys for itself, so they are reported as
  // unhandled before space could page or Enter open the next chapter.
  if ((key == "enter" || key == "space") &&
      end_card_button_focused(reader, reader.settings.get_untracked(cx), window, cx))
    return false;
  if (key.size() == 1) return single_character_key(reader, key, event, window, cx);
  return named_key(reader, key, event, window, cx);
}

bool handle_jump_key(Reader& reader, const fw::KeyDownEvent& event, fw::Window& window,
                     fw::Context<Reader>& cx) {
  // Other keys are reported as unhandled, so typing in the field is not taken from it.
  if (event.keystroke.key != "enter") return false;
  submit_page_jump(reader, window, cx);
  return true;
}

}  // namespace velpra::ui::reader
