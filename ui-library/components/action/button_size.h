#pragma once
// The five size steps of a button, apart from the button itself so that records naming a size
// (an overlay's close button) need not pull in the button's header.

#include <cstdint>

namespace vorl::components {

enum class ButtonSize : std::uint8_t { Xs = 0, Sm = 1, Md = 2, Lg = 3, Xl = 4 };

}  // namespace vorl::components
