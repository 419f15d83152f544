#pragma once
// What the image loader reads a file of the file browser through: an asynchronous read of at most
// `limit` bytes from the start of a regular file, giving its bytes or the failure's text. The file
// browser's `FileSystem` serves it, so pictures are read the way the browser reads everything else.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/async/task.h"

namespace vorl::components {

using ImageFileBytes = std::expected<std::vector<std::uint8_t>, std::string>;

class ImageFileReader {
 public:
  virtual ~ImageFileReader() = default;
  // Called on the UI thread; the read itself runs wherever the reader runs its work.
  virtual fw::Task<ImageFileBytes> read_image_file(std::filesystem::path path,
                                                   std::uint64_t limit) = 0;
};

}  // namespace vorl::components
