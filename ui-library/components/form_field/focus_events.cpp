/*
 * Turns raw focus changes in a window into focus, change and blur events for a form. Each render
 * of a control registers it with its form and refreshes a shared cell holding the binding and
 * value getter. Two window listeners, kept in element state, read that cell whenever the focus
 * moves and compare the old and new focus paths with the control's id. They also share the value
 * captured on entry, which decides on exit whether a change is reported. Events are copied and
 * deferred through the app, so the form runs after the code that caused them.
 */
#include "ui-library/components/form_field/focus_events.h"

#include <algorithm>
#include <string>
#include <utility>
#include <variant>

#include "framework/window/window.h"
#include "ui-library/components/form_field/context.h"

namespace vorl::components {
namespace {

// What a render may change without the listeners being subscribed again.
struct FocusEventsBinding {
  FormFieldBinding binding;
  FormValueGetter value;
};

// One control's listeners; the binding cell always holds the latest render's binding.
struct FocusEvents {
  std::shared_ptr<FocusEventsBinding> binding;
  fw::Subscription focus_in;
  fw::Subscription focus_out;
};

// A focus path holds the focused element and those around it, so a control is found even when an
// element inside it has the focus.
bool focus_path_has(const std::vector<fw::FocusId>& path, fw::FocusId id) {
  return std::find(path.begin(), path.end(), id) != path.end();
}

void on_form_field_focus_in(const fw::FocusChange& change, fw::FocusId control,
                            const FocusEventsBinding& cell, std::optional<SharedText>& captured,
                            fw::App& app) {
  // Only a move from outside to inside counts. A move between the control and a child has the
  // control in both paths and is ignored.
  if (focus_path_has(change.previous, control) || !focus_path_has(change.current, control)) return;
  const FormFieldBinding binding = cell.binding;
  // Without a getter this also clears the slot, so no older value can be compared on exit.
  captured = cell.value ? std::optional<SharedText>((*cell.value)(app)) : std::nullopt;
  queue_form_field_event(binding, static_cast<std::uint8_t>(FormFieldEventCode::focus), 0, app);
}

void on_form_field_focus_out(const fw::FocusChange& change, fw::FocusId control,
                             const FocusEventsBinding& cell, std::optional<SharedText>& captured,
                             fw::App& app) {
  if (!focus_path_has(change.previous, control) || focus_path_has(change.current, control)) return;
  const FormFieldBinding binding = cell.binding;
  // Emptying the slot ends this visit: the next exit needs a new entry before it can report a
  // change.
  const auto before = std::exchange(captured, std::nullopt);
  if (cell.value && before) {
    const SharedText now = (*cell.value)(app);
    // A null text reads as empty, so going from null to "" is no change.
    const std::string_view a = *before ? std::string_view(**before) : std::string_view();
    const std::string_view b = now ? std::string_view(*now) : std::string_view();
    if (a != b) {
      // Must be queued before the blur below, since deferred calls run in the order they were
      // queued.
      queue_form_field_event(binding, static_cast<std::uint8_t>(FormFieldEventCode::change), 0,
                             app);
    }
  }
  queue_form_field_event(binding, static_cast<std::uint8_t>(FormFieldEventCode::blur), 0, app);
}

void keep_form_focus_listeners(const fw::ElementId& id, const fw::FocusHandle& focus,
                               const FormFieldBinding& binding, FormValueGetter value,
                               fw::Window& window, fw::App& app) {
  auto fresh = FocusEventsBinding{binding, value};
  auto state = window.with_keyed_state<FocusEvents>(
      fw::child_id(id, "form-focus-events"), app, [&](fw::Context<FocusEvents>&) {
        FocusEvents events;
        events.binding = std::make_shared<FocusEventsBinding>(fresh);
        auto captured = std::make_shared<std::optional<SharedText>>();
        // The id is fixed when the listeners are created; later renders replace only the binding
        // and getter. A control must therefore keep the same focus handle under the same element
        // id.
        const fw::FocusId control = focus.id();
        events.focus_in =
            window.on_focus_change([control, cell = events.binding, captured](
                                       const fw::FocusChange& change, fw::Window&, fw::App& a) {
              on_form_field_focus_in(change, control, *cell, *captured, a);
            });
        events.focus_out =
            window.on_focus_change([control, cell = events.binding, captured](
                                       const fw::FocusChange& change, fw::Window&, fw::App& a) {
              on_form_field_focus_out(change, control, *cell, *captured, a);
            });
        return events;
      });
  *state.read(app).binding = std::move(fresh);
}

}  // namespace

void queue_form_field_event(const FormFieldBinding& binding, std::uint8_t code,
                            std::uint8_t second_code, fw::App& app) {
  if (!binding.form) return;
  FormFieldEvent event{binding.key,   code,       second_code,
                       binding.flags, binding.id, binding.forwarded_value};
  // The closure owns a reference to the form and its own copy of the event, so neither depends on
  // the control still existing when it runs.
  app.defer([form = binding.form, event = std::move(event)](fw::App& a) {
    form->handle_field_event(event, a);
  });
}

void use_form_focus_events(const fw::ElementId& id, const fw::FocusHandle& focus,
                           const FormFieldBinding& binding, FormValueGetter value,
                           fw::Window& window, fw::App& app) {
  if (!binding.form) return;
  binding.form->register_field(binding.key, focus, app);
  keep_form_focus_listeners(id, focus, binding, std::move(value), window, app);
}

void use_form_focus_events(const fw::ElementId& id, const FormFieldContext& field,
                           const fw::FocusHandle& focus, fw::Window& window, fw::App& app) {
  if (!field.form) return;
  field.form->register_focus(field.path, focus);
  FormFieldBinding binding;
  binding.form = field.form;
  for (const auto& segment : field.path) {
    // Numbers become decimal text: the path items, 2, name gives the key {"items", "2", "name"}.
    binding.key.push_back(std::holds_alternative<std::string>(segment)
                              ? std::get<std::string>(segment)
                              : std::to_string(std::get<std::uint32_t>(segment)));
  }
  binding.flags = field.forwarded_flag ? 1 : 0;
  binding.forwarded_value = field.forwarded_value;
  // The null getter means that controls coming this way report focus and blur but no change from
  // here.
  keep_form_focus_listeners(id, focus, binding, nullptr, window, app);
}

}  // namespace vorl::components
