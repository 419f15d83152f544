#include "app/reader/store/tiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include <system_error>
#include <optional>
#include <thread>

#include "app/reader/store/page_file.h"
#include "base/images/decode.h"
#include "base/images/png.h"
#include "base/text/utf8.h"
#include "src/crypto/sha256.h"

namespace velpra::ui::reader {

namespace {

std::error_code tiles_errno() { return {errno, std::system_category()}; }

images::ImageError tiles_io_error(std::error_code code) {
  images::ImageError error;
  error.kind = images::ImageErrorKind::Io;
  error.io = code;
  return error;
}

images::ImageError tiles_image_error(images::CodecError codec) {
  images::ImageError error;
  error.kind = images::ImageErrorKind::Image;
  error.image = std::move(codec);
  return error;
}

bool is_regular_file_itself(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() ==
         std::filesystem::file_type::regular;
}

// A name no other writer in any process uses at the same time.
std::filesystem::path temporary_tile_path(const std::filesystem::path& folder,
                                          const std::string& key, std::uint32_t index) {
  static std::atomic<std::uint64_t> counter{0};
  const std::size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  return folder / fmt::format("{}.tile{}.{}.{}.{}.part", key, index, ::getpid(), thread,
                              counter.fetch_add(1, std::memory_order_relaxed));
}

std::error_code write_whole_file(const std::filesystem::path& path,
                                 const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return tiles_errno();
  std::size_t written = 0;
  std::error_code error;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = tiles_errno();
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !error) error = tiles_errno();
  return error;
}

constexpr std::uint32_t kTileWriters = 3;

// Encodes tile `index` of the picture and moves it into place; the error, if any.
std::optional<images::ImageError> write_tile(const images::RgbaImage& image, std::uint32_t index,
                                             const std::filesystem::path& folder,
                                             const std::string& key,
                                             const std::filesystem::path& tile) {
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  const std::uint32_t top = index * kTileRows;
  const std::uint32_t rows = std::min(kTileRows, image.height - top);
  images::RgbaImage crop{image.width, rows, {}};
  const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(top * row_bytes);
  crop.pixels.assign(begin, begin + static_cast<std::ptrdiff_t>(rows * row_bytes));
  auto png = images::encode_png(crop, images::PngCompression::Fast, images::PngGrey::WhenAllGrey);
  if (!png) return tiles_image_error(std::move(png.error()));
  crop = {};
  const std::filesystem::path temporary = temporary_tile_path(folder, key, index);
  if (std::error_code written = write_whole_file(temporary, *png)) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return tiles_io_error(written);
  }
  // An empty folder standing where a tile belongs would refuse the rename for ever.
  std::error_code ignored_folder;
  if (std::filesystem::symlink_status(tile, ignored_folder).type() ==
      std::filesystem::file_type::directory) {
    std::filesystem::remove(tile, ignored_folder);
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, tile, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return tiles_io_error(renamed);
  }
  return std::nullopt;
}

}  // namespace

std::uint32_t tile_count(std::uint32_t height) {
  if (height <= kTileRows) return 0;
  return (height + kTileRows - 1) / kTileRows;
}

std::expected<std::string, std::error_code> tile_key(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::unexpected(tiles_errno());
  std::string input = "lossless tiles";
  input += text::to_valid_utf8(file.native());
  const auto size = static_cast<std::uint64_t>(info.st_size);
  for (int i = 0; i < 8; ++i) input.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
  if (info.st_mtim.tv_sec >= 0) {
    const unsigned __int128 nanos =
        static_cast<unsigned __int128>(info.st_mtim.tv_sec) * 1'000'000'000u +
        static_cast<unsigned __int128>(info.st_mtim.tv_nsec);
    for (int i = 0; i < 16; ++i) input.push_back(static_cast<char>((nanos >> (8 * i)) & 0xff));
  }
  return crypto::sha256_hex(input);
}

std::expected<std::vector<std::filesystem::path>, images::ImageError> cut_page_into_tiles(
    const std::filesystem::path& file, std::uint32_t height, const std::filesystem::path& folder) {
  const std::uint32_t count = tile_count(height);
  if (count == 0) return std::vector<std::filesystem::path>{};
  auto key = tile_key(file);
  if (!key) return std::unexpected(tiles_io_error(key.error()));

  std::vector<std::filesystem::path> tiles;
  tiles.reserve(count);
  bool complete = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    tiles.push_back(folder / fmt::format("{}.tile{}.image", *key, i));
    complete = complete && is_regular_file_itself(tiles.back());
  }
  if (complete) return tiles;

  auto bytes = read_page_file(file);
  if (!bytes) return std::unexpected(tiles_io_error(bytes.error()));
  auto decoded = images::decode(*bytes);
  if (!decoded) return std::unexpected(tiles_image_error(std::move(decoded.error())));
  bytes->clear();
  bytes->shrink_to_fit();
  const images::RgbaImage& image = decoded->frames.front().image;
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return std::unexpected(tiles_io_error(made));

  // The tiles follow the decoded picture, which a header may have misstated.
  const std::uint32_t decoded_count = (image.height + kTileRows - 1) / kTileRows;
  if (decoded_count != count) {
    return std::unexpected(tiles_image_error(images::CodecError{
        images::CodecErrorKind::Corrupt, decoded->format,
        fmt::format("the header says {} rows but the picture has {}", height, image.height)}));
  }
  // Encoding dominates a cut; up to three threads share the tiles.
  std::atomic<std::uint32_t> next{0};
  std::mutex failure_lock;
  std::optional<std::pair<std::uint32_t, images::ImageError>> failure;  // the lowest tile's
  const auto fail = [&](std::uint32_t index, images::ImageError error) {
    std::lock_guard guard(failure_lock);
    if (!failure || index < failure->first) failure.emplace(index, std::move(error));
  };
  const auto work = [&] {
    for (std::uint32_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      {
        std::lock_guard guard(failure_lock);
        if (failure) return;
      }
      if (auto error = write_tile(image, i, folder, *key, tiles[i])) {
        fail(i, std::move(*error));
        return;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::uint32_t t = 1; t < std::min<std::uint32_t>(kTileWriters, count); ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // no thread to spare: fewer writers do the same work
      }
    }
    work();
  }
  if (failure) return std::unexpected(std::move(failure->second));
  return tiles;
}

}  // namespace velpra::ui::reader
