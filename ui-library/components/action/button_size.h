#pragma once
// A button's size is one of the shared control sizes; the name stays for the button's records.

#include "ui-library/components/forms/size.h"

namespace vorl::components {

using ButtonSize = ComponentSize;

}  // namespace vorl::components
