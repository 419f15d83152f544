/*
 * Connects keys and pointer events to the editing operations of an input state. One table maps
 * keys to action names within the input's key context, a second maps action names to operations,
 * and rendering attaches a listener for each entry of the second. A key press thus goes through
 * its action name to an operation on the state. Listeners hold the state weakly and do nothing to
 * it once it is released. The bindings have to be registered with the app before the keys have an
 * effect.
 */
#include "ui-library/components/input/view.h"

#include <array>
#include <string>

#include "framework/element/div.h"
#include "framework/window/window.h"
#include "ui-library/components/input/edit.h"
#include "ui-library/components/input/text_element.h"

namespace vorl::components {
namespace {

// Joins the namespace prefix to the name as one string literal, so both tables spell an action the
// same way. A name that differs between them would leave a key without an operation.
#define VORL_TI(name) "vorl_text_input::" name
constexpr std::string_view kCtx = kTextInputContext;

// Built on the first call and kept for the rest of the program, which is what lets
// `text_input_bindings` return a span into it. Several keys may share an action: Redo has both
// secondary-shift-z and ctrl-y. Position matters, because registration splits the table by index.
const std::array<fw::KeyBindingText, 35>& input_binding_table() {
  static const std::array<fw::KeyBindingText, 35> table{{
      {"backspace", VORL_TI("Backspace"), std::string(kCtx)},
      {"delete", VORL_TI("Delete"), std::string(kCtx)},
      {"left", VORL_TI("Left"), std::string(kCtx)},
      {"right", VORL_TI("Right"), std::string(kCtx)},
      {"shift-left", VORL_TI("SelectLeft"), std::string(kCtx)},
      {"shift-right", VORL_TI("SelectRight"), std::string(kCtx)},
      {"secondary-a", VORL_TI("SelectAll"), std::string(kCtx)},
      {"secondary-v", VORL_TI("Paste"), std::string(kCtx)},
      {"secondary-c", VORL_TI("Copy"), std::string(kCtx)},
      {"secondary-x", VORL_TI("Cut"), std::string(kCtx)},
      {"secondary-z", VORL_TI("Undo"), std::string(kCtx)},
      {"secondary-shift-z", VORL_TI("Redo"), std::string(kCtx)},
      {"home", VORL_TI("Home"), std::string(kCtx)},
      {"end", VORL_TI("End"), std::string(kCtx)},
      {"shift-home", VORL_TI("SelectHome"), std::string(kCtx)},
      {"shift-end", VORL_TI("SelectEnd"), std::string(kCtx)},
      {"enter", VORL_TI("Enter"), std::string(kCtx)},
      {"up", VORL_TI("Up"), std::string(kCtx)},
      {"down", VORL_TI("Down"), std::string(kCtx)},
      {"shift-up", VORL_TI("SelectUp"), std::string(kCtx)},
      {"shift-down", VORL_TI("SelectDown"), std::string(kCtx)},
      {"ctrl-left", VORL_TI("WordLeft"), std::string(kCtx)},
      {"ctrl-right", VORL_TI("WordRight"), std::string(kCtx)},
      {"ctrl-shift-left", VORL_TI("SelectWordLeft"), std::string(kCtx)},
      {"ctrl-shift-right", VORL_TI("SelectWordRight"), std::string(kCtx)},
      {"ctrl-backspace", VORL_TI("DeleteWordLeft"), std::string(kCtx)},
      {"ctrl-delete", VORL_TI("DeleteWordRight"), std::string(kCtx)},
      {"ctrl-home", VORL_TI("DocumentStart"), std::string(kCtx)},
      {"ctrl-end", VORL_TI("DocumentEnd"), std::string(kCtx)},
      {"ctrl-shift-home", VORL_TI("SelectDocumentStart"), std::string(kCtx)},
      {"ctrl-shift-end", VORL_TI("SelectDocumentEnd"), std::string(kCtx)},
      {"ctrl-y", VORL_TI("Redo"), std::string(kCtx)},
      {"ctrl-insert", VORL_TI("Copy"), std::string(kCtx)},
      {"shift-insert", VORL_TI("Paste"), std::string(kCtx)},
      {"shift-delete", VORL_TI("Cut"), std::string(kCtx)},
  }};
  return table;
}

// Pairs an action name with the operation that carries it out. The operation's result tells the
// listener whether the action was consumed.
struct InputActionEntry {
  const char* action;
  InputOperation operation;
};

// In the order the listeners are attached.
constexpr std::array<InputActionEntry, 31> kInputActions{{
    {VORL_TI("Backspace"), &delete_backward},
    {VORL_TI("Delete"), &delete_forward},
    {VORL_TI("Left"), &move_left},
    {VORL_TI("Right"), &move_right},
    {VORL_TI("SelectLeft"), &select_left},
    {VORL_TI("SelectRight"), &select_right},
    {VORL_TI("SelectAll"), &select_all},
    {VORL_TI("Home"), &move_home},
    {VORL_TI("End"), &move_end},
    {VORL_TI("Enter"), &insert_line_break},
    {VORL_TI("Up"), &move_up},
    {VORL_TI("Down"), &move_down},
    {VORL_TI("SelectUp"), &select_up},
    {VORL_TI("SelectDown"), &select_down},
    {VORL_TI("Paste"), &paste_clipboard},
    {VORL_TI("Cut"), &cut_selection},
    {VORL_TI("Copy"), &copy_selection},
    {VORL_TI("WordLeft"), &move_word_left},
    {VORL_TI("WordRight"), &move_word_right},
    {VORL_TI("SelectWordLeft"), &select_word_left},
    {VORL_TI("SelectWordRight"), &select_word_right},
    {VORL_TI("DeleteWordLeft"), &delete_word_left},
    {VORL_TI("DeleteWordRight"), &delete_word_right},
    {VORL_TI("SelectHome"), &select_home},
    {VORL_TI("SelectEnd"), &select_end},
    {VORL_TI("DocumentStart"), &move_document_start},
    {VORL_TI("DocumentEnd"), &move_document_end},
    {VORL_TI("SelectDocumentStart"), &select_document_start},
    {VORL_TI("SelectDocumentEnd"), &select_document_end},
    {VORL_TI("Undo"), &undo_edit},
    {VORL_TI("Redo"), &redo_edit},
}};
#undef VORL_TI

// Runs `f(state, cx)` inside an update of the state, when it still exists.
template <class F>
void with_live_input_state(const fw::WeakEntity<InputState>& weak, fw::App& app, F&& f) {
  // The update's result is dropped on purpose: for a released state `f` doesn't run, and callers
  // must have a sensible outcome without it.
  static_cast<void>(
      weak.update(app, [&](InputState& s, fw::Context<InputState>& cx) { f(s, cx); }));
}

}  // namespace

std::span<const fw::KeyBindingText> text_input_bindings() { return input_binding_table(); }

void register_text_input_bindings(fw::App& app) {
  const auto& table = input_binding_table();
  // Two groups are bound in turn: the first 21 entries end at shift-down, and the other 14 start
  // at ctrl-left. Adding an entry to the first group means changing both 21s as well as the array
  // size.
  fw::bind_keys(app, std::span(table).first(21));
  fw::bind_keys(app, std::span(table).subspan(21));
}

fw::AnyElement render_input_view(InputState& state, fw::Window&, fw::Context<InputState>& cx) {
  // The listeners capture this weak handle, so they don't keep the state alive themselves.
  const auto weak = cx.weak_entity();
  auto area = fw::div()
                  .size_full()
                  .flex()
                  .key_context(std::string(kTextInputContext))
                  .track_focus(state.focus_handle)
                  .cursor(state.disabled ? fw::Cursor::Arrow : fw::Cursor::IBeam);
  // The chained setters change `area` in place. A disabled field still holds the focus it is
  // given, and its keys still dispatch: the operations refuse the edits themselves. Tab passes
  // it by.
  if (state.disabled) std::move(area).leave_tab_order();
  if (state.multi_line) {
    std::move(area).items_start();
  } else {
    std::move(area).items_center();
  }
  for (const auto& entry : kInputActions) {
    // Copied out of the entry so that the listener captures the function pointer by value.
    const InputOperation operation = entry.operation;
    std::move(area).on_action(
        entry.action, [weak, operation](const fw::Action&, fw::Window& window, fw::App& app) {
          // Stays true when the state is gone, so an action that arrives late counts as handled
          // and isn't passed on.
          bool consumed = true;
          with_live_input_state(weak, app, [&](InputState& s, fw::Context<InputState>& c) {
            consumed = operation(s, window, c);
          });
          // An operation that returns false lets the action travel on to other handlers, so a key
          // the field has no use for isn't swallowed.
          if (!consumed) window.propagate();
        });
  }
  std::move(area)
      .on_mouse_down(
          fw::MouseButton::Left,
          [weak](const fw::MouseDownEvent& e, fw::Window& window, fw::App& app) {
            with_live_input_state(weak, app, [&](InputState& s, fw::Context<InputState>& c) {
              // The click count and the shift key go along with the position, so one operation can
              // tell repeated and extending clicks apart.
              pointer_down(s, window, c, e.position, e.click_count, e.modifiers.shift);
            });
          })
      .on_mouse_up(fw::MouseButton::Left,
                   [weak](const fw::MouseUpEvent&, fw::Window&, fw::App& app) {
                     with_live_input_state(
                         weak, app, [](InputState& s, fw::Context<InputState>&) { pointer_up(s); });
                   })
      .on_mouse_up_out(fw::MouseButton::Left,
                       [weak](const fw::MouseUpEvent&, fw::Window&, fw::App& app) {
                         // A drag may end outside the area, where the plain mouse-up listener
                         // isn't reached. Without this one the state would not be told that the
                         // button was released.
                         with_live_input_state(
                             weak, app,
                             [](InputState& s, fw::Context<InputState>&) { pointer_up(s); });
                       })
      .on_mouse_move([weak](const fw::MouseMoveEvent& e, fw::Window&, fw::App& app) {
        // Moves are forwarded without checking the buttons here; the press and release reach the
        // state through the listeners above.
        with_live_input_state(weak, app, [&](InputState& s, fw::Context<InputState>& c) {
          pointer_move(s, c, e.position);
        });
      });
  // Unlike the listeners, the text element gets a strong handle, because it reads the state
  // directly during layout and paint.
  return std::move(area).child(InputTextElement(cx.entity()));
}

// Makes the state its own view: a notification on it can lead to a render, which builds the area
// and its listeners anew from the current flags.
fw::AnyElement InputState::render(fw::Window& window, fw::Context<InputState>& cx) {
  return render_input_view(*this, window, cx);
}

}  // namespace vorl::components
