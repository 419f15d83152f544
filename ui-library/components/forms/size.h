#pragma once
// The five size steps of the sized controls (buttons, inputs, form controls) and the app-wide
// floor that raises the small ones. Apart from the controls so that records naming a size need
// not pull in a control's header.

#include <cstdint>

namespace fw {
class App;
}

namespace vorl::components {

// Per-size tables of the controls have five entries indexed by this value.
enum class ComponentSize : std::uint8_t { Xs = 0, Sm = 1, Md = 2, Lg = 3, Xl = 4 };

// Installed as an app-wide global by an application that wants no control below `Lg`; only its
// presence counts.
struct LargeControls {};

// The size a control draws at: `Xs`, `Sm` and `Md` become `Lg` while `LargeControls` is
// installed; everything else is kept.
ComponentSize effective_size(ComponentSize size, const fw::App& app);

}  // namespace vorl::components
