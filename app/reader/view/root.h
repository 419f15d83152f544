#pragma once
// The reader route's view: keeps the window full screen while the reader's controls are hidden
// under the touch layout, and draws the reader light or dark as its background setting asks,
// under a theme of the other mode when that differs from the app's. UI thread only.

#include <memory>

#include "app/reader/reader.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

// Whether the reader is drawn dark: its background setting, the window's look for "system".
bool reader_wants_dark(velpra::settings::ReaderBackground background, bool window_dark);

// The app's theme resolved for the other mode, made once per theme settings and mode.
std::shared_ptr<const vorl::theme::ResolvedTheme> reader_theme_for(fw::App& app, bool dark);

// Enters or leaves full screen when the controls were shown or hidden (or the touch layout came
// on), never on a frame where nothing changed: a window reports its new state late.
void sync_reader_fullscreen(Reader& reader, fw::Window& window, fw::App& app);

// The reader's view, in the reader's theme.
fw::AnyElement render_reader_root(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
