#pragma once
// The reader's three dialogs, part of the tree every frame and shown by their open flags: the
// settings slide-over, the jump to a page, and the keyboard shortcuts. UI thread only.

#include "app/reader/reader.h"

namespace velpra::ui::reader {

fw::AnyElement render_reader_settings_slideover(Reader& reader, fw::Window& window,
                                                fw::Context<Reader>& cx);
fw::AnyElement render_jump_modal(Reader& reader, fw::Window& window, fw::Context<Reader>& cx);
fw::AnyElement render_shortcuts_modal(Reader& reader, fw::Window& window,
                                      fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
