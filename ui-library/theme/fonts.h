#pragma once
// The library's own font family, "Public Sans" (the theme's default sans-serif), registered from
// read-only data at start-up, with one face for key caps' zeros. Every other family comes from
// the fonts installed on the machine; nothing is ever downloaded. UI thread only.

#include <string_view>

#include "framework/app/app.h"

namespace vorl::theme {

// The family a key cap sets each "0" of its label in: its zero carries a mark inside, so a cap of
// 0 does not read as O in sans-serif faces whose zero is a plain oval.
inline constexpr std::string_view kKeyCapZeroFamily = "JetBrains Mono";

// Registers the four Public Sans faces and the key caps' zero face with the app's text system in
// one call. On failure writes "failed to register bundled fonts: " and the error to standard
// error and goes on.
void install_builtin_fonts(fw::App& app);

}  // namespace vorl::theme
