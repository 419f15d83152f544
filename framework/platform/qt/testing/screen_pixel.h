#pragma once
// Reading what the test's X server shows, for real-window tests (header only): a command's
// output, and one pixel of the screen read through GDK's Python bindings.

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

namespace fw::testing {

inline std::string shell_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// A colour read from the screen.
struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The pixel at (x, y) of the screen named by $DISPLAY, read through GDK; none when it can't be
// read (no python3-gi).
inline std::optional<Rgb> screen_pixel(int x, int y) {
  const std::string script =
      "import gi\n"
      "gi.require_version('Gdk', '3.0')\n"
      "from gi.repository import Gdk\n"
      "p = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), " +
      std::to_string(x) + ", " + std::to_string(y) +
      ", 1, 1)\n"
      "print(*p.get_pixels()[:3])\n";
  std::istringstream out(shell_output("/usr/bin/python3 -c \"" + script + "\" 2>/dev/null"));
  Rgb rgb;
  if (!(out >> rgb.r >> rgb.g >> rgb.b)) return std::nullopt;
  return rgb;
}

}  // namespace fw::testing
