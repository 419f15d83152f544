#pragma once
// The type filters of a file request and the short text of a file size.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorl::components {

// The items of the filter texts: split at ",", trimmed, empty pieces skipped, ASCII lower case.
std::vector<std::string> filter_items(std::span<const std::string> filters);

// Whether a file passes the filters: an extension item (leading dots ignored) matches the last
// extension exactly; a MIME item ("image/*", "image/png") matches by the name's MIME type; "*"
// and "*/*" match everything; no items at all match everything. Folders are never tested.
bool matches_filters(std::span<const std::string> filters, const std::filesystem::path& path);
// The same over items `filter_items` made, for the file name `name` (its bytes).
bool matches_filter_items(std::span<const std::string> items, std::string_view name);

// "0B", "1023B", "2KB", "1024KB", "2MB"; sizes from 1024^4 on stay in "GB".
std::string format_file_size(std::uint64_t bytes);

}  // namespace vorl::components
