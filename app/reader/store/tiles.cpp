#include "app/reader/store/tiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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
#include <thread>

#include "app/reader/store/page_file.h"
#include "base/images/bands.h"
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

// A name no other writer in any process uses at the same time.
std::filesystem::path temporary_tile_path(const std::filesystem::path& folder,
                                          const std::string& key, std::uint32_t index) {
  static std::atomic<std::uint64_t> counter{0};
  const std::size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  return folder / fmt::format("{}.tile{}.{}.{}.{}.part", key, index, ::getpid(), thread,
                              counter.fetch_add(1, std::memory_order_relaxed));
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
        error_(other.error_) {}
  TileFile& operator=(TileFile&&) = delete;
  ~TileFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(temporary_, ignored);
    }
  }

  std::error_code error() const { return error_; }

  // False once a write failed; the first failure is kept for commit().
  bool write(std::span<const std::uint8_t> bytes) {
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

  // Closes the file and moves it over `path`; the error, if any (the temporary file is gone then).
  std::optional<images::ImageError> commit(const std::filesystem::path& path) {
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
  TileFile(std::filesystem::path temporary, int fd) : temporary_(std::move(temporary)), fd_(fd) {}
  std::filesystem::path temporary_;
  int fd_ = -1;
  std::error_code error_;
};

// The encoder stopped: because its file could not be written, or on its own.
images::ImageError encoding_failure(const TileFile& file, images::CodecError codec) {
  if (file.error()) return tiles_io_error(file.error());
  return tiles_image_error(std::move(codec));
}

// Moves an encoded tile into place through a temporary file of its own; the error, if any.
std::optional<images::ImageError> store_tile(const std::vector<std::uint8_t>& png,
                                             const std::filesystem::path& folder,
                                             const std::string& key, std::uint32_t index,
                                             const std::filesystem::path& path) {
  auto file = TileFile::create(temporary_tile_path(folder, key, index));
  if (!file) return tiles_io_error(file.error());
  file->write(png);
  return file->commit(path);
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
  // The encoded rows go straight to the tile's file: a stored tile is as large as its pixels.
  auto file = TileFile::create(temporary_tile_path(job.folder, job.key, index));
  if (!file) return tiles_io_error(file.error());
  auto writer = images::PngRowWriter::start(
      {job.size.width, rows}, images::PngCompression::Stored, grey, opaque,
      [&file](std::span<const std::uint8_t> bytes) { return file->write(bytes); });
  if (!writer) return tiles_image_error(std::move(writer.error()));
  if (done == band.height) {
    // Settled by the first band: it is written, and the reader goes on from there.
    if (auto written = writer->write_rows(band.pixels.data(), band.height); !written) {
      return encoding_failure(*file, std::move(written.error()));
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
      return encoding_failure(*file, std::move(written.error()));
    }
  }
  kept = std::move(*reader);
  auto png = writer->finish();
  if (!png) return encoding_failure(*file, std::move(png.error()));
  return file->commit(path);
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
  std::atomic<std::uint32_t> next{1};  // the next tile a helper writer takes; tile 0 is the caller's
  std::optional<std::uint64_t> prune_to;  // the folder's size limit once the tiles are written

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Tile> states;                   // guarded by `mutex`
  std::uint32_t settled = 0;                  // guarded by `mutex`
  std::optional<images::ImageError> failure;  // the lowest failed tile's; guarded by `mutex`
  std::uint32_t failed_at = UINT32_MAX;       // guarded by `mutex`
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

std::expected<void, images::ImageError> await_tile_of(Cut& cut, std::uint32_t index) {
  std::unique_lock lock(cut.mutex);
  cut.changed.wait(lock, [&] { return cut.states[index] != Cut::Tile::Waiting; });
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

// A helper writer: tiles from `next` on, each from the reader kept from the one before, until
// none is left; after a failure the rest fail with it unwritten.
void write_helper_tiles(Cut& cut, std::optional<images::BandReader>& kept) {
  for (std::uint32_t i = cut.next.fetch_add(1); i < cut.tiles.size(); i = cut.next.fetch_add(1)) {
    if (auto failed = cut_failure(cut)) {
      settle_tile(cut, i, std::move(failed));
      continue;
    }
    settle_tile(cut, i, write_streamed_tile(*cut.job, i, cut.tiles[i], kept));
  }
}

// The tiles of a page decoded whole (the formats without a band decoder) from `from` on, one
// after the other from its reader.
void write_whole_tiles(Cut& cut, images::BandReader& reader, std::uint32_t from,
                       std::uint32_t to) {
  images::RgbaImage band;
  for (std::uint32_t i = from; i < to; ++i) {
    if (auto failed = cut_failure(cut)) {
      settle_tile(cut, i, std::move(failed));
      continue;
    }
    std::optional<images::ImageError> error;
    if (auto read = reader.read(kTileRows, band); !read) {
      error = tiles_image_error(std::move(read.error()));
    } else if (auto png = images::encode_png(band, images::PngCompression::Stored,
                                             images::PngGrey::WhenAllGrey);
               !png) {
      error = tiles_image_error(std::move(png.error()));
    } else {
      error = store_tile(*png, cut.folder, cut.key, i, cut.tiles[i]);
    }
    settle_tile(cut, i, std::move(error));
  }
}

// Writes the page's tiles from `file`: tile 0 on this thread, the others through `later`;
// returns once tile 0 is settled. Every tile of the cut is settled in the end, failed or not.
void run_cut(const std::shared_ptr<Cut>& cut, const std::filesystem::path& file,
             std::uint32_t height, const TileRunner& later) {
  const auto count = static_cast<std::uint32_t>(cut->tiles.size());
  auto bytes = read_page_file(file);
  if (!bytes) return fail_cut(*cut, tiles_io_error(bytes.error()));
  cut->bytes = std::move(*bytes);
  auto reader = images::BandReader::open(cut->bytes);
  if (!reader) return fail_cut(*cut, tiles_image_error(std::move(reader.error())));
  // The tiles follow the picture, whose header the caller may have read from an older file.
  if (tile_count(reader->size().height) != count) {
    return fail_cut(*cut,
                    tiles_image_error(images::CodecError{
                        images::CodecErrorKind::Corrupt, reader->format(),
                        fmt::format("the header says {} rows but the picture has {}", height,
                                    reader->size().height)}));
  }
  std::error_code made;
  std::filesystem::create_directories(cut->folder, made);
  if (made) return fail_cut(*cut, tiles_io_error(made));
  cut->job.emplace(TileJob{cut->bytes, reader->size(),
                           reader->format() == images::ImageFormat::Jpeg, cut->folder, cut->key});

  if (!reader->streams()) {
    // Decoded whole already: tile 0 now, the rest after it from the same picture.
    write_whole_tiles(*cut, *reader, 0, 1);
    if (count > 1) {
      auto held = std::make_shared<images::BandReader>(std::move(*reader));
      later([cut, held, count] { write_whole_tiles(*cut, *held, 1, count); });
    }
    return;
  }
  // Each writer decodes the rows of its own tiles: encoding dominates a cut, and no tile's pixels
  // are ever held whole. A decoder that buffers the whole picture gets no second copy: one writer
  // goes on from tile 0 with the same decoder. Tile 0 comes first, alone, so that each of the
  // pages loading at once shows as soon as it can; then its decoder goes on below it and the
  // other writers start further down.
  std::optional<images::BandReader> kept(std::move(*reader));
  const std::uint32_t writers = kept->buffers_whole_picture() ? 1 : kTileWriters;
  settle_tile(*cut, 0, write_streamed_tile(*cut->job, 0, cut->tiles[0], kept));
  auto held = std::make_shared<std::optional<images::BandReader>>(std::move(kept));
  later([cut, held] { write_helper_tiles(*cut, *held); });
  for (std::uint32_t t = 2; t < std::min(writers, count); ++t) {
    later([cut] {
      std::optional<images::BandReader> own;
      write_helper_tiles(*cut, own);
    });
  }
}

// The cut's tiles once tile 0 is in place, or, with `whole` (or after a failed cut of the page),
// every tile. `later` runs the helpers; a cut waiting for every tile runs them on threads of its
// own, so that it never waits for work queued behind itself.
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
  std::vector<std::jthread> helpers;
  const TileRunner on_threads = [&helpers](std::function<void()> work) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      work();  // no thread to spare: this one does the same work
    }
  };
  if (!joined) run_cut(cut, file, height, whole ? on_threads : later);
  auto done = whole ? await_whole_cut(*cut) : await_tile_of(*cut, 0);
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

}  // namespace velpra::ui::reader
