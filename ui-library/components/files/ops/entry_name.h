#pragma once
// The naming rules for new files and folders and for renames: portable (Windows) names of at most
// 255 bytes. Applied to the name alone; nothing touches the disk.

#include <optional>
#include <string>
#include <string_view>

namespace vorl::components {

// Largest name in bytes that Linux file systems accept.
inline constexpr std::size_t kMaxEntryNameBytes = 255;

// None when `name` may be used; otherwise the message of the first rule it breaks.
std::optional<std::string> validate_entry_name(std::string_view name);

}  // namespace vorl::components
