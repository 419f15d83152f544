/*
 * Draws the modal that names a shelf and starts the write behind it. Creating and renaming go
 * through one helper that stores the mode, replaces the field's text and then sets the open
 * signal, so a single entity serves both in turn. Cancel only clears that signal; the save button
 * and Enter both end in save_shelf_dialog, which cleans the name, submits the form and closes. The
 * mode alone decides the texts and whether the form names a shelf or carries series.
 */
#include "app/widgets/shelves/shelf_dialog.h"

#include <fmt/format.h>

#include <utility>

#include "app/data/mutations.h"
#include "app/widgets/write_failure.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/overlay/modal.h"

namespace velpra::ui::widgets {

namespace {

// In create mode the shelf id stays nullopt, and in rename mode the series list stays empty. The
// plain std::get in the else branch relies on the mode having just two alternatives; with a third
// it would throw std::bad_variant_access.
ShelfNameForm shelf_dialog_form(const ShelfDialog& dialog) {
  ShelfNameForm form{dialog.name, std::nullopt, {}, dialog.write};
  if (const auto* rename = std::get_if<ShelfDialogMode::Rename>(&dialog.mode)) {
    form.shelf = rename->shelf_id;
  } else {
    form.series = std::get<ShelfDialogMode::Create>(dialog.mode).series;
  }
  return form;
}

void open_shelf_dialog_in(const fw::Entity<ShelfDialog>& dialog, ShelfDialogMode mode,
                          std::string text, fw::App& app) {
  // The update hands back copies of the two handles, so the text and the signal are changed after
  // it has ended rather than from inside it. The signal comes last: by the time the dialog counts
  // as open, its mode and text are the new ones.
  const auto [input, open] = dialog.update(app, [&](ShelfDialog& d, fw::Context<ShelfDialog>& cx) {
    d.mode = std::move(mode);
    cx.notify();
    return std::pair(d.name, d.open);
  });
  // The text is replaced even when it is empty, so a name left behind by a cancelled opening does
  // not come back.
  vorl::components::update_input_text(input, app, std::move(text));
  open.set(true, app);
}

}  // namespace

ShelfDialogTexts shelf_dialog_texts(const ShelfDialogMode& mode) {
  if (std::holds_alternative<ShelfDialogMode::Rename>(mode)) {
    return {"Rename shelf", "Its series stay on it.", "Rename"};
  }
  // A count of 0 describes an empty shelf, 1 takes the singular, and 5 gives "The 5 selected
  // series go on it."
  const std::size_t n = std::get<ShelfDialogMode::Create>(mode).series.size();
  std::string description;
  if (n == 0) {
    description = "A collection of your own, shown beside the statuses.";
  } else if (n == 1) {
    description = "The selected series goes on it.";
  } else {
    description = fmt::format("The {} selected series go on it.", n);
  }
  return {"New shelf", std::move(description), "Create"};
}

// The signal, the field and the write are made once here and reused by later openings, which
// change only the mode, the text and the signal's value.
fw::Entity<ShelfDialog> new_shelf_dialog(fw::App& app) {
  return app.new_entity<ShelfDialog>(
      ShelfDialog{ShelfDialogMode::Create{}, vorl::use::create_bool_signal(false, app),
                  vorl::components::new_input_state_with_str(app, kShelfNamePlaceholder),
                  data::shelf_change_mutation(
                      app, write_failure_toast<data::ShelfChange>("Couldn't change the shelves"))});
}

void shelf_dialog_open_create(const fw::Entity<ShelfDialog>& dialog, data::SeriesList series,
                              fw::App& app) {
  open_shelf_dialog_in(dialog, ShelfDialogMode::Create{std::move(series)}, std::string(), app);
}

void shelf_dialog_open_rename(const fw::Entity<ShelfDialog>& dialog, std::int64_t shelf_id,
                              std::string current_name, fw::App& app) {
  open_shelf_dialog_in(dialog, ShelfDialogMode::Rename{shelf_id}, std::move(current_name), app);
}

void open_new_shelf(const fw::Entity<ShelfDialog>& dialog, fw::App& app) {
  shelf_dialog_open_create(dialog, {}, app);
}

void open_shelf_rename(const fw::Entity<ShelfDialog>& dialog, std::int64_t shelf_id,
                       std::string name, fw::App& app) {
  shelf_dialog_open_rename(dialog, shelf_id, std::move(name), app);
}

bool save_shelf_dialog(const fw::Entity<ShelfDialog>& dialog, fw::App& app) {
  const ShelfDialog& d = dialog.read(app);
  // The save button makes the same check to disable itself, but Enter gets here without the
  // button, so it is repeated.
  if (!replace_control_chars(read_input_text(d.name, app))) return false;
  const ShelfNameForm form = shelf_dialog_form(d);
  // A copy of the signal handle, so that closing does not reach back through `d` once the app has
  // been handed to the submission.
  auto open = d.open;
  // A refused submission returns before the close, so the dialog stays up with the typed name.
  if (!submit_shelf_name(form, app)) return false;
  // The write goes on by itself; the dialog does not wait for it.
  open.set(false, app);
  return true;
}

fw::AnyElement ShelfDialog::render(fw::Window& window, fw::Context<ShelfDialog>& cx) {
  return render_shelf_dialog(*this, window, cx);
}

fw::AnyElement render_shelf_dialog(const ShelfDialog& dialog, fw::Window& window,
                                   fw::Context<ShelfDialog>& cx) {
  using namespace vorl::components;
  fw::App& app = cx.app();
  // The handlers hold the dialog weakly, so they do not keep it alive; once it is gone the upgrade
  // yields nothing and a click or key saves nothing.
  const auto self = cx.weak_entity();
  const ShelfDialogTexts texts = shelf_dialog_texts(dialog.mode);
  const auto& name = dialog.name;
  const auto& open = dialog.open;
  // Worked out afresh on each render, which is why a change of the text has to notify the dialog.
  const bool savable = replace_control_chars(read_input_text(name, app)).has_value();

  Input input = new_input(fw::ElementId("shelf-name"), name);
  input.aria_label = "Shelf name";
  input.full_width = true;
  // The save button follows the typed name.
  input.on_change = std::make_shared<const InputChangeCallback>(
      [self](const SharedText&, fw::Window&, fw::App& a) {
        (void)self.update(a, [](ShelfDialog&, fw::Context<ShelfDialog>& c) { c.notify(); });
      });

  // Cancel needs only the signal. The mode and the typed name stay as they are until the next
  // opening overwrites them.
  const auto close_open = open;
  Button cancel = button_on_click(new_button(fw::ElementId("shelf-dialog-cancel"), "Cancel"),
                                  [close_open](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                                    close_open.set(false, a);
                                  })
                      .with_color(vorl::theme::ColorRole::Neutral)
                      .with_variant(vorl::theme::ColorVariant::Outline);
  Button save = button_on_click(new_button(fw::ElementId("shelf-dialog-save"), texts.save_label),
                                [self](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                                  if (auto strong = self.upgrade()) save_shelf_dialog(*strong, a);
                                });
  save.disabled = !savable;

  fw::Div footer = fw::div().flex().justify_end().gap(fw::rems(0.5f)).w_full();
  footer.child(std::move(cancel).render(window, app));
  footer.child(std::move(save).render(window, app));

  Modal modal = Modal(fw::ElementId("shelf-dialog")).with_width(kShelfDialogWidth);
  modal.title = texts.title;
  modal.description = texts.description;
  // The modal works on the same signal, so a close of its own, as by Escape, leaves the same state
  // as Cancel.
  modal.open_model = signal_value_callbacks(open);
  modal.body.push_back(std::move(input).render(window, app));
  modal.footer = fw::AnyElement(std::move(footer));

  fw::AnyElement drawn = std::move(modal).render(window, app);
  // The name field takes the focus each time the dialog opens, after the modal focused itself.
  if (open.get(app)) {
    use_autofocus(fw::ElementId("shelf-name-autofocus"), name.read(app).focus_handle,
                  fw::Duration{}, window, app);
  }
  return fw::AnyElement(
      fw::div()
          .on_key_down([self](const fw::KeyDownEvent& e, fw::Window& w, fw::App& a) {
            // Enter saves whatever modifiers are held; a name that cannot be saved keeps the
            // dialog open.
            if (e.keystroke.key != "enter") return;
            if (auto strong = self.upgrade()) save_shelf_dialog(*strong, a);
            // Enter stops here even when the save was refused, so handlers further out do not act
            // on it as well.
            w.stop_propagation();
          })
          .child(std::move(drawn)));
}

}  // namespace velpra::ui::widgets
