/*
 * Applies the app-wide size floor by looking for the global on each call, so no result is cached.
 */
#include "ui-library/components/forms/size.h"

#include "framework/app/app.h"

namespace vorl::components {

ComponentSize effective_size(ComponentSize size, const fw::App& app) {
  const bool small = size == ComponentSize::Xs || size == ComponentSize::Sm ||
                     size == ComponentSize::Md;
  return small && app.has_global<LargeControls>() ? ComponentSize::Lg : size;
}

}  // namespace vorl::components
