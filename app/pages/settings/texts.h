#pragma once
// The settings page's short texts: how long ago something happened, a byte count, and the
// library counts a backup or restore reports.

#include <cstdint>
#include <string>

namespace velpra::ui::pages::settings {

// "just now" below a minute (a time ahead of `now` too), "{} min ago" below an hour, else
// "{} h ago" (no larger unit: two days read "48 h ago").
std::string format_settings_age(std::int64_t stored, std::int64_t now);

// "{} B" below 1024, else "{:.1} {}" in KB, MB, GB or TB (1024 TB and more stay in TB).
std::string format_byte_size(std::uint64_t bytes);

// "12 series in the library, 340 chapters read." ("1 chapter read.").
std::string library_counts_text(std::int64_t series, std::int64_t chapters_read);

}  // namespace velpra::ui::pages::settings
