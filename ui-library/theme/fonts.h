#pragma once
// The library's own font family, "Public Sans" (the theme's default sans-serif), registered from
// read-only data at start-up. Every other family comes from the fonts installed on the machine;
// nothing is ever downloaded. UI thread only.

#include "framework/app/app.h"

namespace vorl::theme {

// Registers the four Public Sans faces with the app's text system in one call. On failure writes
// "failed to register bundled fonts: " and the error to standard error and goes on.
void install_builtin_fonts(fw::App& app);

}  // namespace vorl::theme
