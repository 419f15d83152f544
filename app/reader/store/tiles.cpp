#include "app/reader/store/tiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <functional>
#include <system_error>
#include <optional>
#include <thread>

#include "app/reader/store/page_file.h"
#include "base/images/bands.h"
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

// Encodes one tile's pixels and moves the file into place; the error, if any.
std::optional<images::ImageError> write_tile(const images::RgbaImage& tile,
                                             const std::filesystem::path& folder,
                                             const std::string& key, std::uint32_t index,
                                             const std::filesystem::path& path) {
  auto png = images::encode_png(tile, images::PngCompression::Fast, images::PngGrey::WhenAllGrey);
  if (!png) return tiles_image_error(std::move(png.error()));
  const std::filesystem::path temporary = temporary_tile_path(folder, key, index);
  if (std::error_code written = write_whole_file(temporary, *png)) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return tiles_io_error(written);
  }
  // An empty folder standing where a tile belongs would refuse the rename for ever.
  std::error_code ignored_folder;
  if (std::filesystem::symlink_status(path, ignored_folder).type() ==
      std::filesystem::file_type::directory) {
    std::filesystem::remove(path, ignored_folder);
  }
  std::error_code renamed;
  std::filesystem::rename(temporary, path, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return tiles_io_error(renamed);
  }
  return std::nullopt;
}

// Encodes a tile on a thread of its own while the caller decodes the next band; encoded in place
// when no thread can be had.
class TileWriter {
 public:
  void start(images::RgbaImage tile, const std::filesystem::path& folder, const std::string& key,
             std::uint32_t index, const std::filesystem::path& path) {
    tile_ = std::move(tile);
    const auto work = [this, &folder, &key, index, &path] {
      failure_ = write_tile(tile_, folder, key, index, path);
    };
    try {
      thread_ = std::jthread(work);
    } catch (const std::system_error&) {
      work();
    }
  }

  // Waits for the tile and gives its pixel buffer back for the next band.
  std::optional<images::ImageError> finish(images::RgbaImage& buffer) {
    if (thread_.joinable()) thread_.join();
    buffer = std::move(tile_);
    return std::exchange(failure_, std::nullopt);
  }

  ~TileWriter() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  images::RgbaImage tile_;
  std::optional<images::ImageError> failure_;
  std::jthread thread_;
};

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
  auto reader = images::BandReader::open(*bytes);
  if (!reader) return std::unexpected(tiles_image_error(std::move(reader.error())));
  // The tiles follow the picture, whose header the caller may have read from an older file.
  if (tile_count(reader->size().height) != count) {
    return std::unexpected(tiles_image_error(images::CodecError{
        images::CodecErrorKind::Corrupt, reader->format(),
        fmt::format("the header says {} rows but the picture has {}", height,
                    reader->size().height)}));
  }
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return std::unexpected(tiles_io_error(made));

  // One band of a tile's rows is decoded while the tile before it is encoded, so a cut holds one
  // band and one tile of pixels however tall the page.
  images::RgbaImage band;
  images::RgbaImage spare;
  TileWriter writer;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto read = reader->read(kTileRows, band);
    std::optional<images::ImageError> failure;
    if (i > 0) failure = writer.finish(spare);
    if (!read) return std::unexpected(tiles_image_error(std::move(read.error())));
    if (failure) return std::unexpected(std::move(*failure));
    writer.start(std::move(band), folder, *key, i, tiles[i]);
    band = std::move(spare);
  }
  if (auto failure = writer.finish(spare)) return std::unexpected(std::move(*failure));
  return tiles;
}

}  // namespace velpra::ui::reader
