#pragma once
// The licence notices of what the program is built with: one text compiled in, written on each
// press of "View licenses" into this user's private folder and opened with the system.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace fw {
class App;
}

namespace velpra::ui::pages::settings {

inline constexpr std::string_view kNoticesFileName = "Velpra third-party notices.txt";

std::string_view license_notices_text();

// Creates or truncates kNoticesFileName in `folder` (never following a link) and writes the
// notices into it; the file's path, or the system's text of why it could not be written.
std::expected<std::filesystem::path, std::string> write_license_notices(
    const std::filesystem::path& folder);

// Writes the file into the private folder and opens it; a failure is logged as "the license
// notices can't be written", shown as an error toast and opens nothing.
void open_license_notices(fw::App& app);

}  // namespace velpra::ui::pages::settings
