#pragma once
// Short English phrases for how long ago (or how far ahead) a moment is: "just now", "yesterday",
// "3 hours ago", "in 2 weeks". Months are 30 days and years 365 days.

#include <cstdint>

#include "base/text/shared_string.h"

namespace vorl::use {

// `seconds` is now minus the moment: positive in the past, negative in the future, 0 now. Any
// value gives a phrase.
velpra::text::SharedString format_relative_time(std::int64_t seconds);

}  // namespace vorl::use
