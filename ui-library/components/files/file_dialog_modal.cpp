// The in-app file dialog: a `FileBrowser` in a modal of the overlay store, whose first answer
// closes the modal and reaches the waiting task through a one-shot channel.

#include <any>
#include <memory>
#include <utility>

#include "framework/window/window_host.h"
#include "ui-library/components/files/browser.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/components/providers.h"

namespace vorl::components {

namespace {

using DialogPaths = std::vector<std::filesystem::path>;

inline constexpr float kFileDialogWidth = 896;

// What the overlay entry holds, wrapped in a std::any. The type also serves as the mark of a file
// dialog: a cast to it gives null for overlays of another kind, which is how the functions below
// tell them apart.
struct FileDialogContent {
  fw::Entity<FileBrowser> browser;
  std::string title;
  std::shared_ptr<fw::Subscription> answers;  // lives as long as the modal's content
};

// Closes the entry without an answer; its waiters hear "none".
void close_file_dialog(fw::App& app, std::uint64_t id) {
  // close_overlay hands back the waiters, and each is called with no answer, which drops its
  // sender and so ends the opener's wait.
  for (auto& waiter : close_overlay(app, id)) waiter(std::nullopt, app);
}

fw::AnyElement file_dialog_modal(const OverlayContent& content, std::uint64_t id, bool open,
                                 fw::Window& window, fw::App& app) {
  const auto* dialog = content ? std::any_cast<FileDialogContent>(content.get()) : nullptr;
  if (dialog == nullptr) return fw::AnyElement(fw::div());
  Modal modal{fw::ElementId("file-dialog", static_cast<std::int64_t>(id))};
  modal.width = kFileDialogWidth;
  modal.title = dialog->title;
  modal.open = open;
  modal.body.push_back(fw::AnyElement(fw::AnyView(dialog->browser)));
  // The callbacks capture the id alone, so they keep neither the browser nor the content alive.
  modal.on_close = [id](fw::Window&, fw::App& a) { close_file_dialog(a, id); };
  modal.after_leave = [id](fw::Window&, fw::App& a) {
    // Closing comes before removal, so a waiter that is still registered hears "none" before its
    // entry is gone.
    close_file_dialog(a, id);
    remove_overlay(a, id);
  };
  return std::move(modal).render(window, app);
}

}  // namespace

fw::OneshotReceiver<DialogPaths> show_file_browser_modal(FileBrowserOptions options,
                                                         fw::Window& window, fw::App& app) {
  auto [sender, receiver] = fw::oneshot<DialogPaths>();
  // Taken first, because the next line moves the options away.
  std::string title = dialog_title(options);
  auto browser = new_file_browser(std::move(options), window, app);
  browser.update(app, [](FileBrowser& b, BrowserCx& cx) {
    b.focus_on_open = true;
    b.closable = true;
    cx.notify();
  });
  // Starts empty and is filled at the end: the subscription's handler needs the id, which exists
  // only once insert_overlay has taken the content, and by then the content is const. The shared
  // pointer lets it be set afterwards.
  auto answers = std::make_shared<fw::Subscription>();
  auto content =
      std::make_shared<const std::any>(FileDialogContent{browser, std::move(title), answers});
  // Built on the first call and shared by all file dialogs; what differs between them is in the
  // content.
  static const auto renderer = std::make_shared<const OverlayRenderer>(&file_dialog_modal);
  const std::uint64_t id = insert_overlay(app, renderer, content, true, true);
  if (const auto handle = fw::window_handle_of(app, window)) {
    overlay_store(app).update(app, [&](OverlayStore& store, fw::Context<OverlayStore>& cx) {
      for (auto& entry : store.entries) {
        if (entry.id == id) entry.window = handle->id;
      }
      cx.notify();
    });
  }
  // The waiter is registered before the browser's events are subscribed to, so an answer finds it
  // in place. It owns the sender, and an answer of another type sends nothing.
  static_cast<void>(add_overlay_waiter(
      app, id, [sender = std::move(sender)](std::optional<std::any> answer, fw::App&) mutable {
        if (!answer) return;  // the sender goes with the waiter: the slot closes empty
        if (const auto* paths = std::any_cast<DialogPaths>(&*answer)) sender.send(*paths);
      }));
  *answers = app.subscribe<FileBrowserEvent>(
      browser, [id](const auto&, const FileBrowserEvent& event, fw::App& a) {
        // An event with paths is an answer, one without is a cancel.
        if (event.paths) {
          answer_overlay(a, id, *event.paths);
        } else {
          close_file_dialog(a, id);
        }
      });
  return std::move(receiver);
}

std::vector<std::string> open_file_dialog_titles(fw::App& app) {
  std::vector<std::string> titles;
  for (const auto& entry : overlay_store(app).read(app).entries) {
    // A closed entry stays in the store until after_leave removes it, so dialogs that are still
    // leaving are skipped here.
    if (!entry.open || !entry.content) continue;
    if (const auto* dialog = std::any_cast<FileDialogContent>(entry.content.get()))
      titles.push_back(dialog->title);
  }
  return titles;
}

std::vector<fw::Entity<FileBrowser>> open_file_browsers(fw::App& app) {
  std::vector<fw::Entity<FileBrowser>> browsers;
  for (const auto& entry : overlay_store(app).read(app).entries) {
    if (!entry.open || !entry.content) continue;
    if (const auto* dialog = std::any_cast<FileDialogContent>(entry.content.get()))
      browsers.push_back(dialog->browser);
  }
  return browsers;
}

// The slot is taken by value, so the coroutine owns it while suspended. A channel closed without a
// value gives nullopt; an empty list would be passed on as it is.
fw::Task<ChosenPaths> open_answer_task(fw::OneshotReceiver<DialogPaths> slot) {
  auto got = co_await std::move(slot);
  if (!got) co_return std::nullopt;
  co_return std::move(*got);
}

fw::Task<ChosenPath> save_answer_task(fw::OneshotReceiver<DialogPaths> slot) {
  auto got = co_await std::move(slot);
  // A save has one target, so only the first path is used. The empty check must come before
  // front(), which is undefined on an empty vector.
  if (!got || got->empty()) co_return std::nullopt;
  co_return std::move(got->front());
}

}  // namespace vorl::components
