#pragma once
// Reading page files for the reader's store: the whole file, or its head for the header.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace velpra::ui::reader {

// Up to `limit` bytes from the start of the file (all of it when it is shorter), or the system's
// error.
std::expected<std::vector<std::uint8_t>, std::error_code> read_page_file(
    const std::filesystem::path& file, std::size_t limit = SIZE_MAX);

}  // namespace velpra::ui::reader
