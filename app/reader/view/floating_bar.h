#pragma once
// What the reader's floating controls share: the rounded, translucent bar that holds each group of
// them and keeps the controls shown while the pointer rests on it, whether the controls show in
// this frame, and the icon buttons and click handlers that act on the reader and give the keys
// back to it. UI thread only.

#include <functional>
#include <string>
#include <vector>

#include "app/reader/reader.h"
#include "framework/element/div.h"
#include "ui-library/components/action/button.h"

namespace velpra::ui::reader {

// The controls show: shown and not hidden by distraction-free reading.
bool controls_shown(const Reader& reader);

// 1 − (1 − t)^5.
float ease_out_quint(float t);

// The surface of one group of floating controls, with element id `id`.
fw::Div reader_floating_bar(fw::ElementId id, fw::Context<Reader>& cx);

// `surface` (which has an id) keeps the controls on screen while the pointer rests on it, so
// that what is read there before a click does not hide away under the pointer.
fw::Div keep_controls_while_hovered(fw::Div surface, fw::Context<Reader>& cx);

using ReaderAction = std::function<void(Reader&, fw::Window&, fw::Context<Reader>&)>;

// A click handler that runs `action` on the reader while it lives, then gives the keyboard focus
// back to the reader's root.
vorl::components::ButtonClick reader_click(fw::WeakEntity<Reader> reader, ReaderAction action);
// The same, leaving the focus where it is.
vorl::components::ButtonClick reader_click_keep_focus(fw::WeakEntity<Reader> reader,
                                                      ReaderAction action);

// An icon button of the reader's bars: ghost and neutral, small (large under the touch layout),
// with a tooltip and its key hints.
vorl::components::Button reader_icon_button(fw::ElementId id, std::string icon,
                                            std::string tooltip, std::vector<std::string> keys,
                                            fw::App& app);

}  // namespace velpra::ui::reader
