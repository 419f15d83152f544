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
#include <span>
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

// Moves an encoded tile into place through a temporary file of its own; the error, if any.
std::optional<images::ImageError> store_tile(const std::vector<std::uint8_t>& png,
                                             const std::filesystem::path& folder,
                                             const std::string& key, std::uint32_t index,
                                             const std::filesystem::path& path) {
  const std::filesystem::path temporary = temporary_tile_path(folder, key, index);
  if (std::error_code written = write_whole_file(temporary, png)) {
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

constexpr std::uint32_t kTileWriters = 3;
constexpr std::uint32_t kBandRows = 64;

struct TileJob {
  std::span<const std::uint8_t> bytes;  // the page file
  images::PixelSize size;
  bool jpeg = false;  // always opaque
  const std::filesystem::path& folder;
  const std::string& key;
};

// A reader of the page standing at the first row of tile `index`: `kept` moved on when it has not
// passed that row yet, else a new one.
std::expected<images::BandReader, images::ImageError> reader_at(
    const TileJob& job, std::uint32_t index, std::optional<images::BandReader>& kept) {
  const std::uint32_t top = index * kTileRows;
  std::expected<images::BandReader, images::CodecError> reader =
      std::unexpected(images::CodecError{});
  if (kept && kept->rows_read() <= top) {
    reader = std::move(*kept);
  } else {
    reader = images::BandReader::open(job.bytes);
  }
  kept.reset();
  if (!reader) return std::unexpected(tiles_image_error(std::move(reader.error())));
  if (auto skipped = reader->skip(top - reader->rows_read()); !skipped) {
    return std::unexpected(tiles_image_error(std::move(skipped.error())));
  }
  return std::move(*reader);
}

// Tile `index` of a page whose rows can be decoded in bands, from a reader of its own, encoded as
// its rows are decoded; holds one band of rows, not the tile. The colour type is settled first:
// a colour band settles it at once and its reader goes on; otherwise the rows are read until one
// says otherwise (or all are read), and a second reader encodes them.
// `kept` is the writer's reader from its last tile, taken on when this tile lies further down, and
// left standing after this one for the next.
std::optional<images::ImageError> write_streamed_tile(const TileJob& job, std::uint32_t index,
                                                      const std::filesystem::path& path,
                                                      std::optional<images::BandReader>& kept) {
  const std::uint32_t rows = std::min(kTileRows, job.size.height - index * kTileRows);
  images::RgbaImage band;
  bool grey = true;
  bool opaque = true;
  const auto settled = [&] { return !grey && (job.jpeg || !opaque); };
  auto reader = reader_at(job, index, kept);
  if (!reader) return std::move(reader.error());
  std::uint32_t done = 0;
  while (done < rows && !settled()) {
    if (auto read = reader->read(std::min(kBandRows, rows - done), band); !read) {
      return tiles_image_error(std::move(read.error()));
    }
    grey = grey && images::all_grey(band.pixels);
    opaque = opaque && (job.jpeg || images::all_opaque(band.pixels));
    done += band.height;
  }
  auto writer = images::PngRowWriter::start({job.size.width, rows}, images::PngCompression::Fast,
                                            grey, opaque);
  if (!writer) return tiles_image_error(std::move(writer.error()));
  if (done == band.height) {
    // Settled by the first band: it is written, and the reader goes on from there.
    if (auto written = writer->write_rows(band.pixels.data(), band.height); !written) {
      return tiles_image_error(std::move(written.error()));
    }
  } else {
    std::optional<images::BandReader> none;
    reader = std::unexpected(images::ImageError{});  // one decoder at a time
    reader = reader_at(job, index, none);
    if (!reader) return std::move(reader.error());
    done = 0;
  }
  for (; done < rows; done += band.height) {
    if (auto read = reader->read(std::min(kBandRows, rows - done), band); !read) {
      return tiles_image_error(std::move(read.error()));
    }
    if (auto written = writer->write_rows(band.pixels.data(), band.height); !written) {
      return tiles_image_error(std::move(written.error()));
    }
  }
  kept = std::move(*reader);
  auto png = writer->finish();
  if (!png) return tiles_image_error(std::move(png.error()));
  return store_tile(*png, job.folder, job.key, index, path);
}

// The tiles of a page decoded whole (the formats without a band decoder), one after the other.
std::optional<images::ImageError> write_whole_tiles(images::BandReader& reader, const TileJob& job,
                                                    const std::vector<std::filesystem::path>& tiles) {
  images::RgbaImage band;
  for (std::uint32_t i = 0; i < tiles.size(); ++i) {
    if (auto read = reader.read(kTileRows, band); !read) {
      return tiles_image_error(std::move(read.error()));
    }
    auto png = images::encode_png(band, images::PngCompression::Fast, images::PngGrey::WhenAllGrey);
    if (!png) return tiles_image_error(std::move(png.error()));
    if (auto failure = store_tile(*png, job.folder, job.key, i, tiles[i])) return failure;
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

  const TileJob job{*bytes, reader->size(), reader->format() == images::ImageFormat::Jpeg,
                    folder, *key};
  if (!reader->streams()) {
    if (auto failure = write_whole_tiles(*reader, job, tiles)) return std::unexpected(*failure);
    return tiles;
  }
  // Each writer decodes the rows of its own tiles: encoding dominates a cut, and no tile's pixels
  // are ever held whole. A decoder that buffers the whole picture gets no second copy.
  const std::uint32_t writers = reader->buffers_whole_picture() ? 1 : kTileWriters;
  reader = std::unexpected(images::CodecError{});  // the writers open decoders of their own
  std::atomic<std::uint32_t> next{0};
  std::mutex failure_lock;
  std::optional<std::pair<std::uint32_t, images::ImageError>> failure;  // the lowest tile's
  const auto work = [&] {
    std::optional<images::BandReader> kept;  // each writer's tiles come in increasing order
    for (std::uint32_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      {
        std::lock_guard guard(failure_lock);
        if (failure) return;
      }
      if (auto error = write_streamed_tile(job, i, tiles[i], kept)) {
        std::lock_guard guard(failure_lock);
        if (!failure || i < failure->first) failure.emplace(i, std::move(*error));
        return;
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::uint32_t t = 1; t < std::min<std::uint32_t>(writers, count); ++t) {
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
