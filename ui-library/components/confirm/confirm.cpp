/*
 * Draws confirmations as modals and turns their outcome into a plain bool. The buttons and a
 * completed Enter press answer the overlay entry with true or false, while closing without a
 * choice sends its waiters `nullopt`; the waiting coroutine turns both false and `nullopt` into
 * false. A second oneshot channel reports the other way, so a waiting task that is dropped closes
 * its dialog. `install_confirmations` connects the overlay store and the router's leave prompts to
 * this code.
 */
#include "ui-library/components/confirm/confirm.h"

#include <memory>
#include <utility>

#include "framework/async/channel.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/router/framework_windows.h"
#include "ui-library/router/guards.h"
#include "ui-library/router/hooks.h"

namespace vorl::components {
namespace {

// Closes the entry and tells its waiters "no answer"; the entry stays drawn while it closes.
void answer_confirmation_without(fw::App& app, std::uint64_t id) {
  for (auto& waiter : close_overlay(app, id)) waiter(std::nullopt, app);
}

Button confirm_dialog_button(std::string id, std::string label, std::uint64_t entry, bool answer) {
  return button_on_click(new_button(fw::ElementId(std::move(id)), std::move(label)),
                         [entry, answer](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                           w.stop_propagation();
                           answer_overlay(a, entry, answer);
                         });
}

// `done` lives in the coroutine frame: destroying the frame before `send` drops the sender, and
// the watcher in `await_confirmation` then receives an empty result.
fw::Task<bool> wait_for_confirmation(fw::OneshotReceiver<std::optional<bool>> answer,
                                     fw::OneshotSender<bool> done) {
  auto got = co_await answer;
  done.send(true);
  // The outer optional is empty when the sender went away, the inner one when the dialog closed
  // without a choice. Only true inside both gives true.
  co_return got.has_value() && *got == std::optional<bool>(true);
}

}  // namespace

fw::AnyElement render_confirm_dialog(const ConfirmOptions& options, fw::Entity<OverlayStore>,
                                     std::uint64_t id, bool open, fw::Window& window,
                                     fw::App& app) {
  // The confirmation's number is part of the modal, button and Enter state ids, so two open
  // questions share none of them.
  const std::string dialog_id = "vorl-confirm-" + std::to_string(id);
  // Whether the Enter now going up went down inside the dialog.
  const std::shared_ptr<bool> enter =
      window
          .with_keyed_state<std::shared_ptr<bool>>(fw::ElementId(dialog_id + "-enter"), app,
                                                   std::make_shared<bool>(false))
          .read(app);

  fw::Div row = fw::div().flex().gap(fw::rems(0.5f));
  row.child(
      fw::div().child(confirm_dialog_button(dialog_id + "-cancel", options.cancel_label, id, false)
                          .with_color(theme::ColorRole::Neutral)
                          .with_variant(theme::ColorVariant::Outline)
                          .with_size(ButtonSize::Md)
                          .render(window, app)));
  Button confirm_button =
      confirm_dialog_button(dialog_id + "-confirm", options.confirm_label, id, true)
          .with_color(options.colour)
          .with_variant(theme::ColorVariant::Solid)
          .with_size(ButtonSize::Md);
  if (options.icon) confirm_button.leading_icon = *options.icon;
  row.child(fw::div().child(std::move(confirm_button).render(window, app)));

  Modal modal{fw::ElementId(dialog_id)};
  modal.title = options.title;
  modal.description = options.description;
  modal.close_button = std::nullopt;
  modal.footer = fw::AnyElement(std::move(row));
  modal.dismissible = options.dismissible;
  modal.open = open;
  modal.on_close = [id](fw::Window&, fw::App& a) { answer_confirmation_without(a, id); };
  // The waiters are answered before the removal, because they are reached through the entry.
  modal.after_leave = [id](fw::Window&, fw::App& a) {
    answer_confirmation_without(a, id);
    remove_overlay(a, id);
  };

  return fw::AnyElement(
      fw::div()
          .on_key_down([enter](const fw::KeyDownEvent& e, fw::Window&, fw::App&) {
            // A key-down here overwrites the flag whatever the key: Enter down, "a" down, Enter up
            // confirms nothing.
            const fw::Modifiers& m = e.keystroke.modifiers;
            *enter = e.keystroke.key == "enter" && !e.is_held && !m.control && !m.alt && !m.shift &&
                     !m.platform && !m.function;
          })
          .on_key_up([enter, id](const fw::KeyUpEvent& e, fw::Window&, fw::App& a) {
            if (e.keystroke.key != "enter") return;
            // `exchange` clears the flag as it reads it, so one key-down gives at most one
            // confirm.
            if (std::exchange(*enter, false)) answer_overlay(a, id, true);
          })
          .child(std::move(modal).render(window, app)));
}

fw::Task<bool> await_confirmation(Confirmation confirmation, fw::App& app) {
  auto [done, finished] = fw::oneshot<bool>();
  const std::uint64_t id = confirmation.id;
  // Hears whether the waiting task ended; a task dropped unfinished closes the dialog.
  app.spawn([finished = std::move(finished), id](fw::AsyncApp cx) mutable -> fw::Task<void> {
       auto ended = co_await finished;
       if (!ended) (void)cx.update([id](fw::App& a) { answer_confirmation_without(a, id); });
     })
      .detach();
  return wait_for_confirmation(std::move(confirmation.answer), std::move(done));
}

void confirm_then(ConfirmOptions options, std::function<void(fw::App&)> then, fw::App& app) {
  auto asked = await_confirmation(confirm(app, std::move(options)), app);
  // The coroutine lambda captures nothing and takes its values as parameters, which are kept in
  // the coroutine frame; captures would die with the temporary lambda while the task is still
  // waiting.
  app.to_async()
      .foreground()
      .spawn([](fw::Task<bool> answer, fw::AsyncApp cx,
                std::function<void(fw::App&)> run) -> fw::Task<void> {
        const bool yes = co_await std::move(answer);
        if (!yes) co_return;
        cx.update([&](fw::App& a) { run(a); });
      }(std::move(asked), app.to_async(), std::move(then)))
      .detach();
}

fw::Task<bool> confirm_leave_page(std::string message, fw::App& app,
                                  std::optional<std::uint64_t> window) {
  ConfirmOptions options;
  options.title = "Leave this page?";
  options.description = std::move(message);
  options.icon = "i-lucide-triangle-alert";
  options.confirm_label = "Leave";
  options.cancel_label = "Stay";
  options.colour = theme::ColorRole::Error;
  // Escape or a click on the backdrop thus ends as false, which means staying on the page.
  options.dismissible = true;
  return await_confirmation(confirm(app, std::move(options), window), app);
}

void install_confirmations(fw::App& app) {
  set_confirm_dialog_builder(app, &render_confirm_dialog);
  // The hook returns the waiting task itself, so a router that drops it also closes the prompt.
  app.set_global(router::LeavePromptHook{
      [](std::string message, std::optional<std::uint64_t> window, fw::App& a) {
        return confirm_leave_page(std::move(message), a, window);
      }});
}

}  // namespace vorl::components
