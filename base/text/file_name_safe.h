#pragma once
// A text made fit to be one file or folder name, on any file system the user may copy it to.

#include <string>
#include <string_view>

namespace velpra::text {

// The characters " * / : < > ? \ | and control characters become spaces, runs of white space
// collapse to one space (none at either end), at most 80 characters are kept, trailing dots and
// spaces go, and a reserved device name (CON, PRN, AUX, NUL, COM1–COM9, LPT1–LPT9, also before a
// dot, in any case) gets a leading underscore. A text that leaves nothing (such as "..", "???" or
// blanks) gives "_", so the name never points at the folder it is joined to or at its parent.
std::string file_name_safe(std::string_view text);

// The name a saved file is suggested under: the same characters become spaces and white space
// collapses, at most 80 characters are kept, dots and spaces go from both ends, nothing left
// gives "Untitled", and a reserved device name (also COM0 and LPT0) gets a leading underscore.
std::string safe_file_name(std::string_view text);

}  // namespace velpra::text
