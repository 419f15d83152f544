#pragma once
// Confirmation dialogs: the dialog the overlay store draws for each question asked with
// `confirm`, waiting for its answer as a plain bool, and the library's own question before a page
// with unsaved input is left. UI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/async/task.h"
#include "framework/element/element.h"
#include "framework/window/window.h"
#include "ui-library/components/providers.h"

namespace vorl::components {

// The dialog of confirmation `id` ("vorl-confirm-<id>"): a modal with the title, the description
// and a row of "cancel" and "confirm" buttons. An Enter pressed and released inside it confirms;
// Escape and the backdrop answer nothing when it is dismissible. It leaves the store once its
// closing has run.
fw::AnyElement render_confirm_dialog(const ConfirmOptions& options, fw::Entity<OverlayStore> store,
                                     std::uint64_t id, bool open, fw::Window& window, fw::App& app);

// True only for an explicit "confirm". Dropping the task before it ends closes the dialog.
fw::Task<bool> await_confirmation(Confirmation confirmation, fw::App& app);

// Asks `options` and runs `then` on the UI thread after an explicit confirm; a dismissal or a
// cancel runs nothing.
void confirm_then(ConfirmOptions options, std::function<void(fw::App&)> then, fw::App& app);

// Asks "Leave this page?" with `message` in the window whose `fw::WindowHandle` id is `window`
// (the active one when none); true when the user chose to leave.
fw::Task<bool> confirm_leave_page(std::string message, fw::App& app,
                                  std::optional<std::uint64_t> window = std::nullopt);

// Installs the dialog above as the store's confirmation dialog and routes the router's leave
// prompts through `confirm_leave_page`.
void install_confirmations(fw::App& app);

}  // namespace vorl::components
