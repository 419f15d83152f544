#pragma once
// Archives made by the tests themselves: libzip writes them, and a few byte patches turn them
// into the broken or hostile archives real users meet.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velpra::archives::testing {

struct ZipEntry {
  std::string name;  // stored as given; `cp437` stores the bytes without the UTF-8 flag
  std::string bytes;
  bool deflate = true;
  bool cp437 = false;
  bool encrypt = false;
  bool symlink = false;
  bool folder = false;
};

// Writes the archive; fails the test when libzip refuses.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// Rewrites the declared uncompressed size of the named entry in its local and central headers.
void patch_declared_size(const std::filesystem::path& path, std::string_view name,
                         std::uint32_t size);

}  // namespace velpra::archives::testing
