#pragma once
// The user's own files as the local-series tests need them: loose files, page folders and CBZ
// archives with or without a ComicInfo.xml.

#include <filesystem>
#include <string>
#include <string_view>

namespace velpra::archives::testing {

// Writes the bytes to the file, making its folders first.
void write_file(const std::filesystem::path& path, std::string_view bytes = "x");

// A CBZ holding `pages` pages "001.jpg", "002.jpg", … (each a few bytes) and, when
// `comic_info_body` is not empty, a ComicInfo.xml with those elements inside <ComicInfo>.
void write_cbz(const std::filesystem::path& path, int pages,
               std::string_view comic_info_body = "");

}  // namespace velpra::archives::testing
