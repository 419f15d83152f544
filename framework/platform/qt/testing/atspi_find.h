#pragma once
// What a screen reader finds of a window over AT-SPI, read by tests/data/accessibility/
// find_node.py while the test's own event loop turns. Header only: the test binary defines
// VELPRA_TESTDATA_DIR.

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "base/testing/testdata_dir.h"
#include "framework/platform/qt/testing/child_process.h"

namespace fw::testing {

// The script's line for the first node named `name` ("role\tname\tx y w h"), looked for up to
// `wait_seconds`; "no pyatspi" when python3-pyatspi is missing; none when the node was not seen.
// `run_until(done, seconds)` turns the test's event loop until `done()` holds. With `text` the
// line is "role\tname\ttext\tcaret\tselection" from the node's text interface instead.
template <class RunUntil>
std::optional<std::string> find_node_over_atspi(const std::string& name, const char* wait_seconds,
                                                RunUntil&& run_until, bool text = false) {
  // Debian's python, for which python3-pyatspi is installed (not one found earlier on the path).
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  ChildProcess script;
  std::vector<std::string> argv = {python, VELPRA_TESTDATA_DIR + "/accessibility/find_node.py", name,
                                   wait_seconds};
  if (text) argv.emplace_back("text");
  if (!script.start(argv)) {
    return std::nullopt;
  }
  if (!run_until([&] { return script.finished(); }, 30)) return std::nullopt;
  if (script.status == 2) return "no pyatspi";
  if (script.status != 0) return std::nullopt;
  return script.output();
}

// A line `find_node_over_atspi` gave without its place and its line end: "role\tname\tstates\t
// value"; other answers as they are.
inline std::optional<std::string> without_place(std::optional<std::string> line) {
  if (!line || *line == "no pyatspi") return line;
  std::string out = *std::move(line);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  const std::size_t name_end = out.find('\t', out.find('\t') + 1);
  const std::size_t place_end = out.find('\t', name_end + 1);
  if (name_end == std::string::npos || place_end == std::string::npos) return out;
  return out.substr(0, name_end) + out.substr(place_end);
}

// The role and name of a line `find_node_over_atspi` gave; other answers as they are.
inline std::optional<std::string> role_and_name(std::optional<std::string> line) {
  if (!line || *line == "no pyatspi") return line;
  return line->substr(0, line->find('\t', line->find('\t') + 1));
}

}  // namespace fw::testing
