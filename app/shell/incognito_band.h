#pragma once
// The band across the top of the main column that says incognito is on and turns it off. It slides
// open (0 to its 32 px over 200 ms) when incognito comes on and shut when it goes off, at once under
// reduced motion; at rest with incognito off there is no band element at all. UI thread only.

#include "framework/element/element.h"
#include "ui-library/use/signal.h"

namespace fw {
class App;
class Window;
}  // namespace fw

namespace velpra::ui::shell {

// The band for the incognito setting, or an empty element while it is off and at rest. Reads the
// setting tracked; "Turn off" writes false to it.
fw::AnyElement render_incognito_band(const vorl::use::Signal<bool>& incognito, fw::Window& window,
                                     fw::App& app);

}  // namespace velpra::ui::shell
