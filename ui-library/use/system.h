#pragma once
// Copy controls: put a text on the system clipboard and show a "copied" state for a short time (a
// code block's copy button shows a check mark until then). Each control keeps its own state,
// stored with its element; a copy during the copied state restarts the time. UI thread only.

#include <optional>
#include <string_view>

#include "framework/app/app.h"
#include "framework/platform/clipboard.h"

namespace vorl::use {

inline constexpr fw::Duration kCopiedStateTime = std::chrono::seconds(2);

// One control's copied state.
struct ClipboardState {
  fw::Task<void> reset;  // the pending reset: present exactly while the copied state shows
  fw::Duration timeout = kCopiedStateTime;
};

// What a control keeps in its element state.
struct Clipboard {
  fw::Entity<ClipboardState> state;
};

struct ClipboardHandles {
  fw::Entity<Clipboard> clipboard;
  fw::Entity<ClipboardState> state;
};

// The control's clipboard while `view` draws it: the one it stored, or a new one whose changes
// redraw `view`. The caller stores the clipboard with the element.
ClipboardHandles clipboard_for_element(fw::App& app, fw::EntityId view,
                                       const std::optional<fw::Entity<Clipboard>>& stored);

// The copy control's click: writes `text` and shows the copied state for its timeout.
void copy_to_clipboard(std::string_view text, const fw::Entity<ClipboardState>& state,
                       fw::App& app);

// True while the control shows the copied state.
bool is_copied(const fw::Entity<ClipboardState>& state, const fw::App& app);

// Installs the app's clipboard (a global of the app); without one, copies write nothing.
void set_clipboard(fw::App& app, std::shared_ptr<fw::platform::Clipboard> clipboard);
// The app's clipboard; none when none was installed.
fw::platform::Clipboard* installed_clipboard(fw::App& app);

}  // namespace vorl::use
