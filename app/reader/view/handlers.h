#pragma once
// The reader view's small handlers: the page counter's click that opens the page-jump dialog, the
// dialog's cancel, and the key releases on the reader's root that end a held-key scroll of the
// stage. Each runs inside an update of the reader. UI thread only.

#include "app/reader/reader.h"
#include "framework/window/input.h"

namespace velpra::ui::reader {

// Shows the page-jump dialog; its field and the focus are left as they are. Nothing when it shows
// already.
void open_page_jump(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);

// Hides the page-jump dialog; what was typed in its field stays.
void cancel_page_jump(Reader& reader, fw::Context<Reader>& cx);

// Whether a released key ends a held-key scroll: the arrows, "space", "pageup" and "pagedown",
// byte for byte, whatever modifiers are held.
bool ends_held_scroll(std::string_view key);

// A key let go anywhere in the reader (capture phase): a scroll key restarts the stage spring's
// timing, so the next held key times from its own first frame. The release goes on to others.
void release_held_scroll_key(Reader& reader, const fw::KeyUpEvent& event, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
