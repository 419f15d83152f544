#pragma once
// The naming rules for new files and folders and for renames: portable (Windows) names. Applied
// to the name alone; nothing touches the disk.

#include <optional>
#include <string>
#include <string_view>

namespace vorl::components {

// None when `name` may be used; otherwise the message of the first rule it breaks.
std::optional<std::string> validate_entry_name(std::string_view name);

}  // namespace vorl::components
