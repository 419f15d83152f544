#include "app/reader/store/tiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <tuple>
#include <utility>
#include <system_error>
#include <optional>
#include <span>
#include <semaphore>

#include "app/reader/store/page_file.h"
#include "base/images/bands.h"
#include "base/heap/heap.h"
#include "base/images/png.h"
#include "base/text/utf8.h"
#include "framework/log/log.h"
#include "src/crypto/sha256.h"

namespace velpra::ui::reader {

namespace {

constexpr std::string_view kTilesLogTarget = "velpra::ui::reader";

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

// The tile's name with the process id in place of "image": another process writing the same
// tile at the same time has its own file, and in this process one cut at a time writes a tile
// (RunningCuts). One left by a writer that died is taken over and truncated.
std::filesystem::path temporary_tile_path(const std::filesystem::path& folder,
                                          const std::string& key, std::uint32_t index) {
  return folder / fmt::format("{}.tile{}.{}.part", key, index, ::getpid());
}

// A tile written under a temporary name of its own, so concurrent writers of one page never mix
// their bytes: removed again unless committed, which moves it over the tile's name.
class TileFile {
 public:
  static std::expected<TileFile, std::error_code> create(std::filesystem::path temporary) {
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(tiles_errno());
    return TileFile(std::move(temporary), fd);
  }
  TileFile(TileFile&& other) noexcept
      : temporary_(std::move(other.temporary_)), fd_(std::exchange(other.fd_, -1)),
        error_(other.error_), buffer_(std::move(other.buffer_)) {}
  TileFile& operator=(TileFile&&) = delete;
  ~TileFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(temporary_, ignored);
    }
  }

  std::error_code error() const { return error_; }

  // False once a write failed; the first failure is kept for commit(). The encoder hands over
  // chunk headers and checksums of a few bytes each: they reach the file in 8 KiB pieces.
  bool write(std::span<const std::uint8_t> bytes) {
    if (error_) return false;
    if (buffer_.size() + bytes.size() > kWriteBuffer && !flush()) return false;
    if (bytes.size() >= kWriteBuffer) return write_all(bytes);
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return true;
  }

  // Closes the file and moves it over `path`; the error, if any (the temporary file is gone then).
  std::optional<images::ImageError> commit(const std::filesystem::path& path) {
    flush();
    if (::close(std::exchange(fd_, -1)) != 0 && !error_) error_ = tiles_errno();
    if (error_) return tiles_io_error(error_);
    // An empty folder standing where a tile belongs would refuse the rename for ever.
    std::error_code ignored_folder;
    if (std::filesystem::symlink_status(path, ignored_folder).type() ==
        std::filesystem::file_type::directory) {
      std::filesystem::remove(path, ignored_folder);
    }
    std::error_code renamed;
    std::filesystem::rename(temporary_, path, renamed);
    if (renamed) return tiles_io_error(renamed);
    temporary_.clear();
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kWriteBuffer = 8 * 1024;

  TileFile(std::filesystem::path temporary, int fd) : temporary_(std::move(temporary)), fd_(fd) {
    buffer_.reserve(kWriteBuffer);
  }

  bool write_all(std::span<const std::uint8_t> bytes) {
    while (!error_ && !bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = tiles_errno();
        break;
      }
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return !error_;
  }

  bool flush() {
    const bool written = write_all(buffer_);
    buffer_.clear();
    return written;
  }

  std::filesystem::path temporary_;
  int fd_ = -1;
  std::error_code error_;
  std::vector<std::uint8_t> buffer_;
};

// The encoder stopped: because its file could not be written, or on its own.
images::ImageError encoding_failure(const TileFile& file, images::CodecError codec) {
  if (file.error()) return tiles_io_error(file.error());
  return tiles_image_error(std::move(codec));
}

constexpr std::uint32_t kBandRows = 64;

struct TileJob {
  std::span<const std::uint8_t> bytes;  // the page file
  images::PixelSize size;
  // The page's own colour type, its tiles' too: the layout its decoder gives its rows in (bit
  // depth, palette, transparency), else the 8-bit layout of its colour type.
  images::PngLayout layout;
  const std::filesystem::path& folder;
  const std::string& key;
};

// The layout the tiles of the page `reader` reads are written in.
images::PngLayout tile_layout(const images::BandReader& reader) {
  if (reader.raw_layout()) return *reader.raw_layout();
  return images::eight_bit_layout(reader.colour_type().grey, !reader.colour_type().alpha);
}

// The next `rows` rows from `reader` as raw rows of the 8-bit `layout` or of the reader's own.
std::expected<void, images::CodecError> read_tile_band(images::BandReader& reader,
                                                       std::uint32_t rows,
                                                       const images::PngLayout& layout,
                                                       std::vector<std::uint8_t>& raw,
                                                       images::RgbaImage& rgba) {
  if (reader.raw_layout()) return reader.read_raw(rows, raw);
  if (auto read = reader.read(rows, rgba); !read) return read;
  const bool grey = layout.colour_type == 0 || layout.colour_type == 4;
  const bool opaque = layout.colour_type == 0 || layout.colour_type == 2;
  const std::size_t channels = (grey ? 1 : 3) + (opaque ? 0 : 1);
  const std::size_t pixels = std::size_t{rgba.width} * rgba.height;
  raw.resize(pixels * channels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* in = &rgba.pixels[i * 4];
    std::uint8_t* out = &raw[i * channels];
    if (grey) {
      out[0] = in[0];
      if (!opaque) out[1] = in[3];
      continue;
    }
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    if (!opaque) out[3] = in[3];
  }
  return {};
}

// Raw rows of a tile in the page's layout. Room for the tile's `rows` is taken at once, never
// grown by doubling.
class HeldRows {
 public:
  HeldRows(std::uint32_t width, std::uint32_t rows, const images::PngLayout& layout)
      : row_bytes_(layout.row_bytes(width)), tile_rows_(rows) {}

  std::uint32_t rows() const { return rows_; }

  void add(const std::vector<std::uint8_t>& band) {
    data_.reserve(std::max(data_.size() + band.size(), row_bytes_ * tile_rows_));
    data_.insert(data_.end(), band.begin(), band.end());
    rows_ += static_cast<std::uint32_t>(band.size() / row_bytes_);
  }

  // The rows, top to bottom.
  std::expected<void, images::CodecError> write_to(images::PngRowWriter& writer) const {
    if (rows_ == 0) return {};
    return writer.write_raw_rows(data_.data(), rows_);
  }

  // Lets the rows go.
  void clear() {
    data_ = {};
    rows_ = 0;
  }

 private:
  std::size_t row_bytes_ = 0;
  std::uint32_t tile_rows_ = 0;
  std::uint32_t rows_ = 0;
  std::vector<std::uint8_t> data_;
};

std::uint32_t tile_rows(const TileJob& job, std::uint32_t index) {
  return std::min(kTileRows, job.size.height - index * kTileRows);
}

// Reads the rows of tile `index` from `reader` (standing at them) into `held`.
std::optional<images::ImageError> hold_tile_rows(const TileJob& job, std::uint32_t index,
                                                 images::BandReader& reader, HeldRows& held) {
  const std::uint32_t rows = tile_rows(job, index);
  std::vector<std::uint8_t> band;
  images::RgbaImage rgba;
  while (held.rows() < rows) {
    if (auto read = read_tile_band(reader, std::min(kBandRows, rows - held.rows()), job.layout,
                                   band, rgba);
        !read) {
      return tiles_image_error(std::move(read.error()));
    }
    held.add(band);
  }
  return std::nullopt;
}

// Tile `index` encoded into its file: the rows in `held` first, then the rest of the tile's rows
// from `reader`, a band at a time.
std::optional<images::ImageError> write_tile_file(const TileJob& job, std::uint32_t index,
                                                  const std::filesystem::path& path,
                                                  HeldRows& held, images::BandReader& reader) {
  const std::uint32_t rows = tile_rows(job, index);
  auto file = TileFile::create(temporary_tile_path(job.folder, job.key, index));
  if (!file) return tiles_io_error(file.error());
  auto writer = images::PngRowWriter::start(
      {job.size.width, rows}, images::PngCompression::FastAdaptive, job.layout,
      [&file](std::span<const std::uint8_t> bytes) { return file->write(bytes); });
  if (!writer) return tiles_image_error(std::move(writer.error()));
  if (auto written = held.write_to(*writer); !written) {
    return encoding_failure(*file, std::move(written.error()));
  }
  std::vector<std::uint8_t> band;
  images::RgbaImage rgba;
  const std::size_t row_bytes = job.layout.row_bytes(job.size.width);
  for (std::uint32_t done = held.rows(); done < rows;) {
    const std::uint32_t wanted = std::min(kBandRows, rows - done);
    if (auto read = read_tile_band(reader, wanted, job.layout, band, rgba); !read) {
      return tiles_image_error(std::move(read.error()));
    }
    const auto got = static_cast<std::uint32_t>(band.size() / row_bytes);
    if (got == 0) break;  // the picture ended early: the writer refuses to finish
    if (auto written = writer->write_raw_rows(band.data(), got); !written) {
      return encoding_failure(*file, std::move(written.error()));
    }
    done += got;
  }
  held.clear();
  auto png = writer->finish();
  if (!png) return encoding_failure(*file, std::move(png.error()));
  return file->commit(path);
}

// Tile `index` of the page from `reader`, which stands at its first row and is left at the next
// tile's; its rows are encoded as they are decoded.
std::optional<images::ImageError> write_streamed_tile(const TileJob& job, std::uint32_t index,
                                                      const std::filesystem::path& path,
                                                      images::BandReader& reader) {
  HeldRows none(job.size.width, 0, job.layout);
  return write_tile_file(job, index, path, none, reader);
}

// A tile's rows as a stored PNG, which reads back at the speed of a copy. Its bytes go into room
// taken once for about the rows' size (a filter byte a row, a block header a 64 KiB), never
// grown by doubling.
std::expected<std::vector<std::uint8_t>, images::ImageError> stored_tile(const TileJob& job,
                                                                         std::uint32_t index,
                                                                         const HeldRows& held) {
  const std::uint32_t rows = tile_rows(job, index);
  const std::size_t raw = std::size_t{rows} * (1 + job.layout.row_bytes(job.size.width));
  std::vector<std::uint8_t> png;
  png.reserve(raw + raw / 65535 * 5 + 4096);
  auto writer = images::PngRowWriter::start(
      {job.size.width, rows}, images::PngCompression::Stored, job.layout,
      [&png](std::span<const std::uint8_t> bytes) {
        png.insert(png.end(), bytes.begin(), bytes.end());
        return true;
      });
  if (!writer) return std::unexpected(tiles_image_error(std::move(writer.error())));
  if (auto written = held.write_to(*writer); !written) {
    return std::unexpected(tiles_image_error(std::move(written.error())));
  }
  if (auto finished = writer->finish(); !finished) {
    return std::unexpected(tiles_image_error(std::move(finished.error())));
  }
  return png;
}

// A cut running in this process: what its writers share, and how far each tile is.
struct Cut {
  enum class Tile : std::uint8_t { Waiting, Written, Failed };

  // Set before any writer starts.
  std::vector<std::uint8_t> bytes;  // the page file
  std::optional<TileJob> job;
  std::filesystem::path folder;
  std::string key;
  std::vector<std::filesystem::path> tiles;
  std::optional<std::uint64_t> prune_to;  // the folder's size limit once the tiles are written

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Tile> states;                   // guarded by `mutex`
  std::uint32_t settled = 0;                  // guarded by `mutex`
  std::optional<images::ImageError> failure;  // the lowest failed tile's; guarded by `mutex`
  std::uint32_t failed_at = UINT32_MAX;       // guarded by `mutex`
  // Tile 0 as a stored PNG of the rows just decoded, while its compressed file is being written;
  // guarded by `mutex`.
  std::shared_ptr<const std::vector<std::uint8_t>> fresh;
};

// The cuts running in this process by their tiles' paths, and the pages whose last cut failed.
struct RunningCuts {
  std::mutex mutex;
  std::unordered_map<std::string, std::pair<std::shared_ptr<Cut>, std::uint32_t>> by_tile;
  std::unordered_set<std::string> failed_keys;
};

RunningCuts& running_cuts() {
  static auto* cuts = new RunningCuts;  // never destroyed: a helper may outlive main
  return *cuts;
}

void forget_cut(const Cut& cut, bool failed) {
  RunningCuts& running = running_cuts();
  std::lock_guard guard(running.mutex);
  for (const auto& tile : cut.tiles) {
    auto found = running.by_tile.find(tile.native());
    if (found != running.by_tile.end() && found->second.first.get() == &cut) {
      running.by_tile.erase(found);
    }
  }
  if (failed) {
    running.failed_keys.insert(cut.key);
  } else {
    running.failed_keys.erase(cut.key);
  }
}

// The tiles count towards the image cache's limit: its oldest files go once they are written.
void prune_after_cut(const Cut& cut) {
  if (!cut.prune_to) return;
  if (auto pruned = images::prune_image_cache(cut.folder, *cut.prune_to); !pruned) {
    fw::log::warn(kTilesLogTarget, "the image cache could not be pruned after a cut error={}",
                  pruned.error().message());
  }
}

void settle_tile(Cut& cut, std::uint32_t index, std::optional<images::ImageError> error) {
  bool last = false;
  bool failed = false;
  {
    std::lock_guard guard(cut.mutex);
    cut.states[index] = error ? Cut::Tile::Failed : Cut::Tile::Written;
    if (index == 0) cut.fresh.reset();
    if (error && index < cut.failed_at) {
      cut.failed_at = index;
      cut.failure = std::move(error);
    }
    last = ++cut.settled == cut.tiles.size();
    failed = cut.failure.has_value();
  }
  cut.changed.notify_all();
  if (!last) return;
  forget_cut(cut, failed);
  if (!failed) prune_after_cut(cut);
}

std::optional<images::ImageError> cut_failure(Cut& cut) {
  std::lock_guard guard(cut.mutex);
  return cut.failure;
}

// Every tile fails with `error`: the page could not even be opened.
void fail_cut(Cut& cut, const images::ImageError& error) {
  for (std::uint32_t i = 0; i < cut.tiles.size(); ++i) settle_tile(cut, i, error);
}

// With `fresh_will_do`, tile 0 held in memory counts as in place.
std::expected<void, images::ImageError> await_tile_of(Cut& cut, std::uint32_t index,
                                                      bool fresh_will_do = false) {
  std::unique_lock lock(cut.mutex);
  cut.changed.wait(lock, [&] {
    return cut.states[index] != Cut::Tile::Waiting || (fresh_will_do && cut.fresh);
  });
  if (cut.states[index] == Cut::Tile::Failed) {
    return std::unexpected(cut.failure.value_or(images::ImageError{}));
  }
  return {};
}

std::expected<void, images::ImageError> await_whole_cut(Cut& cut) {
  std::unique_lock lock(cut.mutex);
  cut.changed.wait(lock, [&] { return cut.settled == cut.tiles.size(); });
  if (cut.failure) return std::unexpected(*cut.failure);
  return {};
}

// The tiles from `from` on, one after the other from `reader`, which stands at the first of
// them; after a failure the rest fail with it unwritten.
void write_tiles_from(Cut& cut, images::BandReader& reader, std::uint32_t from) {
  for (std::uint32_t i = from; i < cut.tiles.size(); ++i) {
    if (auto failed = cut_failure(cut)) {
      settle_tile(cut, i, std::move(failed));
      continue;
    }
    settle_tile(cut, i, write_streamed_tile(*cut.job, i, cut.tiles[i], reader));
    // A tile's rows and encoder are freed once it is written; the pages go back at once, so
    // that cuts running side by side on threads of their own do not each keep theirs.
    heap::release_freed_pages();
  }
}

// The largest tile 0 offered from memory: a strip's 800 or a stretched 1280 px wide, not a page
// thousands of pixels wide.
constexpr std::uint64_t kFreshTileBytes = 32ull << 20;

// Writes the page's tiles from `file` with one decoder going down the page once. Without `later`
// every tile is written here. With it, tile 0's rows are decoded here and offered from memory
// (Cut::fresh), and `later` gets the rest: tile 0 compressed into its file, then the tiles below.
// Every tile of the cut is settled in the end, failed or not.
void run_cut(const std::shared_ptr<Cut>& cut, const std::filesystem::path& file,
             std::uint32_t height, const TileRunner& later) {
  // At most two pages hold a whole tile's rows at once, until their tile 0 is compressed.
  static std::counting_semaphore<2> holding(2);
  holding.acquire();
  auto hold = std::shared_ptr<void>(nullptr, [](void*) { holding.release(); });
  const auto count = static_cast<std::uint32_t>(cut->tiles.size());
  auto bytes = read_page_file(file);
  if (!bytes) return fail_cut(*cut, tiles_io_error(bytes.error()));
  cut->bytes = std::move(*bytes);
  auto opened = images::BandReader::open_raw(cut->bytes);
  if (!opened) return fail_cut(*cut, tiles_image_error(std::move(opened.error())));
  // The tiles follow the picture, whose header the caller may have read from an older file.
  if (tile_count(opened->size().height) != count) {
    return fail_cut(*cut,
                    tiles_image_error(images::CodecError{
                        images::CodecErrorKind::Corrupt, opened->format(),
                        fmt::format("the header says {} rows but the picture has {}", height,
                                    opened->size().height)}));
  }
  std::error_code made;
  std::filesystem::create_directories(cut->folder, made);
  if (made) return fail_cut(*cut, tiles_io_error(made));
  cut->job.emplace(
      TileJob{cut->bytes, opened->size(), tile_layout(*opened), cut->folder, cut->key});
  auto reader = std::make_shared<images::BandReader>(std::move(*opened));
  if (!later) return write_tiles_from(*cut, *reader, 0);

  auto held = std::make_shared<HeldRows>(cut->job->size.width, tile_rows(*cut->job, 0),
                                        cut->job->layout);
  if (auto failed = hold_tile_rows(*cut->job, 0, *reader, *held)) {
    return fail_cut(*cut, *failed);
  }
  // A wide page's tile 0 is not held a second time, as a stored copy and the copy its reader
  // takes: it is compressed into its file before the answer, and only the tiles below come later.
  if (std::uint64_t{cut->job->size.width} * kTileRows * 4 > kFreshTileBytes) {
    settle_tile(*cut, 0, write_tile_file(*cut->job, 0, cut->tiles[0], *held, *reader));
    held->clear();
    hold.reset();
    later([cut, reader] { write_tiles_from(*cut, *reader, 1); });
    return;
  }
  auto stored = stored_tile(*cut->job, 0, *held);
  if (!stored) return fail_cut(*cut, stored.error());
  // The rows are held once only, as the stored copy: tile 0's file is compressed from it.
  held->clear();
  auto fresh = std::make_shared<const std::vector<std::uint8_t>>(std::move(*stored));
  {
    std::lock_guard guard(cut->mutex);
    cut->fresh = fresh;
  }
  cut->changed.notify_all();
  later([cut, reader, held, fresh, hold]() mutable {
    {
      // The stored copy is a PNG in the page's layout: its raw rows are the page's.
      auto rows = images::BandReader::open_raw(*fresh);
      settle_tile(*cut, 0,
                  rows ? write_tile_file(*cut->job, 0, cut->tiles[0], *held, *rows)
                       : std::optional(tiles_image_error(std::move(rows.error()))));
    }
    fresh.reset();
    hold.reset();
    heap::release_freed_pages();
    write_tiles_from(*cut, *reader, 1);
  });
}

// The cut's tiles once tile 0 is in place (in memory at least), or, with `whole` (or after a
// failed cut of the page), every tile, all written on this thread. `later` runs the rest of a cut
// that answers early.
std::expected<std::vector<std::filesystem::path>, images::ImageError> cut_tiles(
    const std::filesystem::path& file, std::uint32_t height, const std::filesystem::path& folder,
    const TileRunner& later, bool whole, std::optional<std::uint64_t> prune_to) {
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

  std::shared_ptr<Cut> cut;
  bool joined = false;
  {
    RunningCuts& running = running_cuts();
    std::lock_guard guard(running.mutex);
    if (auto found = running.by_tile.find(tiles.front().native());
        found != running.by_tile.end()) {
      cut = found->second.first;
      joined = true;
    } else if (complete) {
      return tiles;
    } else {
      whole = whole || running.failed_keys.contains(*key);
      cut = std::make_shared<Cut>();
      cut->folder = folder;
      cut->key = *key;
      cut->tiles = tiles;
      cut->states.assign(count, Cut::Tile::Waiting);
      cut->prune_to = prune_to;
      for (std::uint32_t i = 0; i < count; ++i) running.by_tile[tiles[i].native()] = {cut, i};
    }
  }
  if (!joined) run_cut(cut, file, height, whole ? TileRunner{} : later);
  auto done = whole ? await_whole_cut(*cut) : await_tile_of(*cut, 0, true);
  if (!done) return std::unexpected(std::move(done.error()));
  return tiles;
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
  return cut_tiles(file, height, folder, {}, true, std::nullopt);
}

std::expected<std::vector<std::filesystem::path>, images::ImageError> cut_page_tile_zero_first(
    const std::filesystem::path& file, std::uint32_t height, const std::filesystem::path& folder,
    const TileWriting& writing) {
  return cut_tiles(file, height, folder, writing.later, false, writing.cache_limit);
}

std::expected<void, images::ImageError> await_tile(const std::filesystem::path& tile) {
  std::shared_ptr<Cut> cut;
  std::uint32_t index = 0;
  {
    RunningCuts& running = running_cuts();
    std::lock_guard guard(running.mutex);
    auto found = running.by_tile.find(tile.native());
    if (found == running.by_tile.end()) return {};
    std::tie(cut, index) = found->second;
  }
  return await_tile_of(*cut, index);
}

bool tile_being_cut(const std::filesystem::path& tile) {
  std::shared_ptr<Cut> cut;
  std::uint32_t index = 0;
  {
    RunningCuts& running = running_cuts();
    std::lock_guard guard(running.mutex);
    auto found = running.by_tile.find(tile.native());
    if (found == running.by_tile.end()) return false;
    std::tie(cut, index) = found->second;
  }
  std::lock_guard guard(cut->mutex);
  return cut->states[index] == Cut::Tile::Waiting;
}

std::shared_ptr<const std::vector<std::uint8_t>> fresh_tile(const std::filesystem::path& tile) {
  std::shared_ptr<Cut> cut;
  {
    RunningCuts& running = running_cuts();
    std::lock_guard guard(running.mutex);
    auto found = running.by_tile.find(tile.native());
    if (found == running.by_tile.end() || found->second.second != 0) return nullptr;
    cut = found->second.first;
  }
  std::lock_guard guard(cut->mutex);
  return cut->fresh;
}

}  // namespace velpra::ui::reader
