#pragma once
// The local paths of a "text/uri-list" (RFC 2483), as files dragged in from the desktop carry it.
// Read from the bytes, so a path whose name is not UTF-8 keeps its bytes.

#include <string>
#include <string_view>
#include <vector>

namespace fw::platform {

// Every "file:" URL of the list as a local path, in order; comment lines, other schemes, remote
// hosts and URLs that name no path are left out.
std::vector<std::string> local_paths_from_uri_list(std::string_view bytes);

}  // namespace fw::platform
