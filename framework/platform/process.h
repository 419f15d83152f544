#pragma once
// The running program's own file and starting another program without waiting for it. No Qt.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fw::platform {

// The path of the running executable as it was when the process started: read once (the first
// call, which start-up makes before anything can rename the file) and kept, so that a swap of the
// file does not change the answer. None when the system does not tell.
const std::optional<std::filesystem::path>& executable_path();

// Reads the path now, uncached (the first call of executable_path uses it).
std::optional<std::filesystem::path> read_executable_path();

// Starts `path` with `args` (argv[0] is the path) and does not wait for it; the child inherits no
// descriptor but the standard three. The system's error text on failure.
std::expected<void, std::string> spawn_detached(const std::filesystem::path& path,
                                                const std::vector<std::string>& args);

}  // namespace fw::platform
