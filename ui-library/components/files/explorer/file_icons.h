#pragma once
// The icon name of an entry, chosen from its name: folders and links get fixed icons, files a
// coloured file-type icon when the name or extension is known, else a generic file icon.

#include <optional>
#include <string>
#include <string_view>

#include "ui-library/components/files/fs/dir_entry.h"

namespace vorl::components {

// App-wide: generic icons only. Absent means false.
struct PlainFileIcons {
  bool value = false;
};

// The icon for an entry's display name. `plain` asks for the generic set only.
std::string_view file_icon_for_name(bool plain, std::string_view name, EntryKind kind,
                                    bool expanded);

// The generic icon by extension alone ("i-lucide-file" when unknown).
std::string_view file_icon_by_extension(std::string_view name);

// The part after the last "." in ASCII lower case; none for "..", a name without a dot, a dot file
// (".bashrc") and an extension that is not valid UTF-8.
std::optional<std::string> icon_extension(std::string_view name);

}  // namespace vorl::components
