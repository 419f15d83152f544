#pragma once
// Saving a downloaded chapter's page files as one CBZ archive that comic readers open as a book.

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "src/archives/local_error.h"

namespace velpra::archives {

// The name of the page at `position` (from 1) in an exported archive: the position with at
// least 4 digits, then the page file's extension in lower case ("jpg" when it has none).
std::string cbz_entry_name(std::size_t position, const std::filesystem::path& page);

// Where the archive is written before it is moved over the destination: the destination with
// its extension replaced by "cbz.partial".
std::filesystem::path cbz_partial_path(const std::filesystem::path& destination);

// Writes the pages, in order and stored uncompressed with fixed times and attributes, into the
// partial file, held open throughout, and then moves it over the destination, which is untouched
// before that move. A page that cannot be read or is 4 GiB or more, or a file that cannot be
// written or moved, is Io; a failed attempt leaves the partial file with what was written.
// Blocking.
std::expected<void, LocalError> write_cbz(std::span<const std::filesystem::path> pages,
                                          const std::filesystem::path& destination);

}  // namespace velpra::archives
