#pragma once
// Paths as the file browser compares and shows them. Paths keep their bytes ("/" is the only
// separator; "\" is an ordinary name character); texts made from them are for display only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorl::components {

// The path as the module compares and keys it: its components as written, without empty ones
// (a repeated or trailing "/" makes no difference; "/" itself stays). "." and ".." stay
// components: where ".." leads from a link only the disk knows.
std::string path_key(const std::filesystem::path& path);

// Equal component by component (path_key).
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` is `folder` or lies below it: it starts with the folder's components.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// The entry a path names, spelt plainly: a "." or ".." at its end taken by the path's text and
// no "/" at its end ("/" itself stays). The system looks through a link named "link/" or
// "link/.", but the entry such a path names is the link. A ".." before the last name stays for
// the system to resolve, so that the name is looked for where the disk leads.
std::filesystem::path entry_path(const std::filesystem::path& path);

// The parent folder by components, or none for a path without one ("/", a bare name).
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path);

// The last component's bytes, or empty when there is none ("/").
std::string file_name_bytes(const std::filesystem::path& path);

// Text for display: invalid UTF-8 and control characters become U+FFFD, so a name with a line
// feed stays on one line.
std::string display_text(std::string_view bytes);
std::string path_display_text(const std::filesystem::path& path);

// The name of an entry in messages: its last component as display text, or the whole path when
// it has none ("/").
std::string display_name(const std::filesystem::path& path);

}  // namespace vorl::components
