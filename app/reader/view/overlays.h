#pragma once
// The reader's controls and dialogs over the stage, in the order the root takes them (later ones
// paint above): auto-scroll bar, retry card, top bar, bottom bar, the webtoon hint while the
// controls show or else the incognito corner, the settings slide-over, the jump and shortcuts
// dialogs, the page overview. UI thread only.

#include <vector>

#include "app/reader/reader.h"

namespace velpra::ui::reader {

std::vector<fw::AnyElement> reader_overlays(Reader& reader, const ReaderSettings& settings,
                                            fw::Window& window, fw::Context<Reader>& cx);

}  // namespace velpra::ui::reader
