/*
 * Gives canned answers and appends incoming calls to public lists, so a test can set the state or
 * the focus beforehand and read afterwards what was asked and in which order.
 */
#pragma once
// A form for tests (header only): it records what a field asks of it and answers from a state
// signal.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui-library/components/form_field/context.h"
#include "ui-library/components/form_field/focus_events.h"
#include "ui-library/use/signal.h"

namespace vorl::components::testing {

struct FieldRecordingForm final : FormBinding {
  // One signal answers for every path. It stays empty until the first `field_state` call, since
  // making it needs an app, unless the test puts one in earlier.
  std::optional<use::Signal<std::optional<FormFieldState>>> state;
  std::vector<std::string> asked;
  std::vector<std::pair<std::string, fw::FocusId>> registered;
  std::optional<fw::FocusHandle> known_focus;
  std::vector<FormFieldEvent> events;

  use::Signal<std::optional<FormFieldState>> field_state(const FieldPath& path,
                                                         const std::string& label,
                                                         const std::optional<std::string>& key,
                                                         const FormValueAccess&,
                                                         fw::App& app) override {
    if (!state) state.emplace(std::nullopt, app);
    // A path whose text is `email`, label `Email` and no key is recorded as `state email Email -`.
    asked.push_back("state " + field_path_text(path) + " " + label + " " + key.value_or("-"));
    return *state;
  }
  std::optional<std::string> error_message(const FieldPath&, const FormFieldState& s) override {
    // Only the first error is reported; a state without errors gives none.
    if (s.errors.empty()) return std::nullopt;
    return s.errors.front();
  }
  bool path_flag(const FieldPath&, fw::App&) override { return true; }
  void register_focus(const FieldPath& path, const fw::FocusHandle& focus) override {
    // Stores the path as text and the focus id, not the handle itself.
    registered.emplace_back(field_path_text(path), focus.id());
  }
  std::optional<fw::FocusHandle> focus_for(const FieldPath&) override { return known_focus; }
  std::uint8_t form_flag() override { return 7; }
  void handle_field_event(const FormFieldEvent& event, fw::App&) override {
    events.push_back(event);
  }
};

}  // namespace vorl::components::testing
