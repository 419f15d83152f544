#include "ui-library/use/system.h"

namespace vorl::use {
namespace {

struct InstalledClipboard {
  std::shared_ptr<fw::platform::Clipboard> clipboard;
};

fw::Task<void> clipboard_reset_task(fw::WeakEntity<ClipboardState> state, fw::Duration timeout,
                                    fw::AsyncApp cx) {
  co_await cx.background().timer(timeout);
  // A control that is no longer drawn took its state with it; nothing is left to reset.
  static_cast<void>(state.update(cx, [](ClipboardState& s, fw::Context<ClipboardState>& entity) {
    auto own = std::move(s.reset);
    entity.notify();
  }));
}

}  // namespace

ClipboardHandles clipboard_for_element(fw::App& app, fw::EntityId view,
                                       const std::optional<fw::Entity<Clipboard>>& stored) {
  if (stored) return {*stored, stored->read(app).state};
  auto state = app.new_entity<ClipboardState>(ClipboardState{});
  auto clipboard = app.new_entity<Clipboard>(Clipboard{state});
  app.observe(state, [view](const fw::Entity<ClipboardState>&, fw::App& app) { app.notify(view); })
      .detach();
  return {std::move(clipboard), std::move(state)};
}

void copy_to_clipboard(std::string_view text, const fw::Entity<ClipboardState>& state,
                       fw::App& app) {
  if (auto* installed = app.try_global<InstalledClipboard>(); installed && installed->clipboard) {
    installed->clipboard->write_text(text);
  }
  state.update(app, [](ClipboardState& s, fw::Context<ClipboardState>& cx) {
    auto reset = cx.app().foreground().spawn(
        clipboard_reset_task(cx.weak_entity(), s.timeout, cx.app().to_async()));
    auto replaced = std::exchange(s.reset, std::move(reset));
    cx.notify();
  });
}

bool is_copied(const fw::Entity<ClipboardState>& state, const fw::App& app) {
  return state.read(app).reset.valid();
}

void set_clipboard(fw::App& app, std::shared_ptr<fw::platform::Clipboard> clipboard) {
  app.set_global(InstalledClipboard{std::move(clipboard)});
}

fw::platform::Clipboard* installed_clipboard(fw::App& app) {
  auto* installed = app.try_global<InstalledClipboard>();
  return installed ? installed->clipboard.get() : nullptr;
}

}  // namespace vorl::use
