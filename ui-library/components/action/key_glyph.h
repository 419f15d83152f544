#pragma once
// Keyboard hints show key names as short labels or symbols: "shift" as ⇧, "ctrl" as Ctrl.

#include <string>
#include <string_view>

#include "base/text/shared_string.h"

namespace vorl::components {

// The label of a key name as written in a shortcut ("ctrl", "enter", "arrowup"). Names are matched
// exactly, so only lower-case names are known: a known one gives a constant text (no allocation),
// any other name, the empty one included, comes back unchanged as a text of its own.
velpra::text::SharedString key_name_glyph(std::string_view name);

// The label of a key name on menu and palette rows and in accessible shortcuts: the glyph of a
// known name, any other name in upper case ("k" gives "K").
std::string kbd_key_label(std::string_view name);

}  // namespace vorl::components
