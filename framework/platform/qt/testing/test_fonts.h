#pragma once
// The fonts that tests draw with, whatever else the machine has installed: the faces the project
// ships (Public Sans, which the text system registers, and JetBrains Mono from assets/fonts) and
// the DejaVu faces that the setup installs, for symbols the others lack. "monospace" and the
// theme's default mono family, "Consolas", resolve to JetBrains Mono. A test program that links
// test_fonts.cpp chooses them before main, so before Qt or fontconfig start; its child processes
// inherit the choice.

#include <string>

namespace fw::testing {

// The fontconfig file in force ($FONTCONFIG_FILE): the configuration the program would have had
// (the one $FONTCONFIG_FILE named before, else the system's), with every font outside those
// folders left out. Empty when it could not be written; the machine's fonts are used then, and a
// line on standard error says so.
const std::string& test_font_config();

}  // namespace fw::testing
