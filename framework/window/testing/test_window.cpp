/*
 * Drives a window the way a user would, without a native one behind it. Input helpers build an
 * event and pass it to send, which draws, dispatches and draws again, so handlers meet a current
 * frame and the test then sees the result. Key helpers also work out the character a keystroke
 * produces. The lookups at the end read what was last drawn and do not draw themselves.
 */
#include "framework/window/testing/test_window.h"

#include <cctype>
#include <cstdlib>

#include "framework/diag/panic.h"

namespace fw::testing {

TestWindow::TestWindow(TestApp& app, Size size, Build build, float scale,
                       std::shared_ptr<TextMeasurer> text)
    : t_(app),
      window_(app.app(), WindowOptions{size, 16, scale, layout::Direction::Ltr, std::move(text)}) {
  auto root = app.app().new_entity<Root>(Root{std::move(build)});
  window_.set_recording_styles(true);
  window_.set_root(AnyView(root));
  draw();
}

void TestWindow::draw() {
  // Frames that ask for another (scrolling into view, animations) are drawn too, a few at most.
  for (int i = 0; i < 4; ++i) {
    // Pending tasks run before the check because they may be what makes the window need a draw.
    // After four rounds the loop ends even if another frame is wanted.
    t_.run_until_parked();
    if (!window_.needs_draw()) break;
    window_.draw(t_.app());
    window_.release_spent();
  }
  // Lets work started by the last draw finish before the test goes on.
  t_.run_until_parked();
}

void TestWindow::resize(Size size) {
  window_.set_viewport_size(size);
  draw();
}

bool TestWindow::send(const PlatformInput& input) {
  // As the platform's host does: a press at a new place moves the pointer there first.
  window_.move_pointer_to_press(input);
  // Brings the frame up to date with the pointer move and earlier changes before the event is
  // dispatched.
  draw();
  bool handled = window_.dispatch_event(input, t_.app());
  draw();
  return handled;
}

bool TestWindow::move_to(Point at, HeldButtons held, Modifiers modifiers) {
  return send(MouseMoveEvent{at, held, modifiers});
}

bool TestWindow::press(Point at, MouseButton button, Modifiers modifiers) {
  return send(MouseDownEvent{button, at, modifiers, 1});
}

bool TestWindow::release(Point at, MouseButton button, Modifiers modifiers) {
  return send(MouseUpEvent{button, at, modifiers, 1});
}

// Each step goes through send, so the press meets a frame drawn after the move, and the release
// one drawn after the press.
void TestWindow::click(Point at, MouseButton button, Modifiers modifiers) {
  HeldButtons none;
  move_to(at, none, modifiers);
  press(at, button, modifiers);
  release(at, button, modifiers);
}

bool TestWindow::scroll(Point at, ScrollDelta delta, Modifiers modifiers) {
  return send(ScrollWheelEvent{at, delta, modifiers, TouchPhase::None});
}

void TestWindow::leave() {
  draw();
  // No event is dispatched here; the pointer position is cleared and the following draw shows the
  // effect.
  window_.set_mouse_position(std::nullopt);
  draw();
}

namespace {

// The character a US keyboard makes for `key` with shift.
char shifted(char c) {
  // The two strings pair up by index: '1' is at 0 in kPlain and gives '!'. Letters are handled
  // apart, and a character in neither group comes back unchanged.
  static constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  if (std::islower(static_cast<unsigned char>(c))) return static_cast<char>(std::toupper(c));
  auto at = kPlain.find(c);
  return at == std::string_view::npos ? c : kShifted[at];
}

Keystroke keystroke_of(std::string_view text) {
  auto parsed = parse_keystroke(text);
  if (!parsed) diag::panic(parsed.error().display());
  Keystroke k = std::move(*parsed);
  const auto& m = k.modifiers;
  // Shift does not suppress the character: "shift-a" produces "A", while "ctrl-a" produces none.
  // Of the keys with longer names only "space" produces one.
  if (!m.control && !m.alt && !m.platform) {
    if (k.key.size() == 1) {
      k.key_char = std::string(1, m.shift ? shifted(k.key[0]) : k.key[0]);
    } else if (k.key == "space") {
      k.key_char = " ";
    }
  }
  return k;
}

}  // namespace

bool TestWindow::key_down(std::string_view keystroke, bool held) {
  return send(KeyDownEvent{keystroke_of(keystroke), held});
}

bool TestWindow::key_up(std::string_view keystroke) {
  return send(KeyUpEvent{keystroke_of(keystroke)});
}

// The result is that of the key-down; what the key-up returns is dropped.
bool TestWindow::keystroke(std::string_view text) {
  bool handled = key_down(text);
  key_up(text);
  return handled;
}

// Builds keystrokes directly instead of parsing them, so '-' needs no special form. "A!" becomes
// key "a" with shift and character "A", then key "1" with shift and character "!".
void TestWindow::type_text(std::string_view text) {
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  static constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
  for (std::size_t i = 0; i < text.size();) {
    char c = text[i];
    auto lead = static_cast<unsigned char>(c);
    // The UTF-8 lead byte gives the length, so a multi-byte character is sent as one keystroke.
    std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    Keystroke k;
    if (n > 1) {
      // A character beyond ASCII is its own key.
      k.key = std::string(text.substr(i, n));
      k.key_char = k.key;
      i += n;
      send(KeyDownEvent{k, false});
      send(KeyUpEvent{k});
      continue;
    }
    ++i;
    if (c == ' ') {
      k.key = "space";
    } else if (std::isupper(static_cast<unsigned char>(c))) {
      k.key = std::string(1, static_cast<char>(std::tolower(c)));
      k.modifiers.shift = true;
    } else if (auto at = kShifted.find(c); at != std::string_view::npos) {
      k.key = std::string(1, kPlain[at]);
      k.modifiers.shift = true;
    } else {
      k.key = std::string(1, c);
    }
    k.key_char = std::string(1, c);
    send(KeyDownEvent{k, false});
    send(KeyUpEvent{k});
  }
}

// True means that an input handler was there to receive the update, not that it changed anything.
bool TestWindow::ime(const ImeUpdate& update) {
  draw();
  auto* handler = window_.input_handler();
  if (!handler) return false;
  t_.app().update([&](App&) { apply_ime_update(*handler, update); });
  draw();
  return true;
}

std::optional<ImeState> TestWindow::ime_state() {
  draw();
  auto* handler = window_.input_handler();
  if (!handler) return std::nullopt;
  return t_.app().update([&](App&) { return query_ime_state(*handler); });
}

std::optional<Bounds> TestWindow::bounds_of(std::initializer_list<ElementId> path) const {
  return window_.element_bounds(GlobalElementId{std::vector<ElementId>(path)});
}

// Compares only the last id of each path and returns the first match, so an id used under several
// parents needs bounds_of with the full path.
std::optional<Bounds> TestWindow::find(const ElementId& id) const {
  for (const auto& [gid, bounds] : window_.drawn_elements()) {
    if (!gid.path.empty() && gid.path.back() == id) return bounds;
  }
  return std::nullopt;
}

// Matches as find does, so both answer for the same element.
std::optional<Style> TestWindow::style_of(const ElementId& id) const {
  for (const auto& [gid, bounds] : window_.drawn_elements()) {
    if (!gid.path.empty() && gid.path.back() == id) return window_.element_style(gid);
  }
  return std::nullopt;
}

// An id that was not drawn stops the program here, instead of letting a test click at a wrong
// place.
Point TestWindow::center_of(const ElementId& id) const {
  auto b = find(id);
  if (!b) diag::panic("no element with the id " + to_string(id) + " was drawn");
  return {b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2};
}

}  // namespace fw::testing
