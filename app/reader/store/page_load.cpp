#include "app/reader/store/page_load.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "app/data/source_tasks.h"
#include "app/reader/store/tiles.h"
#include "base/heap/heap.h"
#include "framework/io/asio_bridge.h"
#include "src/archives/local_pages.h"
#include "src/images/image_pipeline.h"
#include "src/sources/network_stack.h"
#include "src/storage/library.h"
#include "src/storage/local_sources.h"

// g++ 12 gives a coroutine's frame type a linkage of its own, whatever the linkage of the types
// it holds (GCC bug 101118), and warns outside the main file (so in every file of a unity batch)
// when a frame holds a lambda or a type of an anonymous namespace; no frame is named across files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace velpra::ui::reader {

fw::Task<std::expected<std::filesystem::path, std::string>> fetch_page_file(
    start::SharedNetworkStack stack, url::Url url) {
  auto start = [&](auto handler) {
    images::async_load_image(stack->images, url, std::move(handler));
  };
  images::ImageResult loaded = co_await fw::io::await_op<void(images::ImageResult)>(start);
  if (!loaded) co_return std::unexpected(std::string(kPageNotLoaded) + images::display(loaded.error()));
  co_return std::move(*loaded);
}

std::optional<std::filesystem::path> page_tile_folder(const std::optional<start::Services>& services) {
  if (!services || !services->network || !*services->network || !(*services->network)->images) {
    return std::nullopt;
  }
  return images::pipeline_config(*(*services->network)->images).folder;
}

fw::ImageLoaders page_picture_loaders() {
  return {.read = [](const fw::ImageSource& source)
              -> std::expected<std::vector<std::uint8_t>, std::string> {
    if (source.kind != fw::ImageSource::Kind::File) {
      return std::unexpected("no reader for the picture " + source.location);
    }
    if (auto fresh = fresh_tile(source.location)) return *fresh;
    // A tile that fails to be written is missing, which the read below says.
    static_cast<void>(await_tile(source.location));
    return fw::read_image_file(source.location);
  },
          // A tall page's tiles are read as they are decoded, never held whole.
          // Tile 0 while its file is still written comes from memory, through `read`.
          .file = [](const fw::ImageSource& source)
              -> std::expected<std::optional<std::string>, std::string> {
            if (fresh_tile(source.location)) return std::nullopt;
            static_cast<void>(await_tile(source.location));
            return source.location;
          }};
}

namespace {

std::uint64_t page_cache_limit(const std::optional<start::Services>& services) {
  if (!page_tile_folder(services)) return images::kImageCacheLimit;
  return images::pipeline_config(*(*services->network)->images).cache_limit;
}

// The threads of the cuts under way. They are joined when the process ends, so that no cut goes
// on writing while the process's globals are taken down; one that has ended is let go when the
// next starts.
class CutThreads {
 public:
  ~CutThreads() {
    const std::lock_guard lock(mutex_);
    running_.clear();  // each joins
  }
  void run(std::function<void()> work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    const std::lock_guard lock(mutex_);
    std::erase_if(running_, [](const Running& r) { return r.done->load(); });
    running_.push_back({std::jthread([work = std::move(work), done]() mutable {
                          work();
                          // The cut's page file, decoder and rows are freed with it; handed
                          // back now, not left on this thread's arena for the next seconds.
                          work = nullptr;
                          heap::release_freed_pages();
                          done->store(true);
                        }),
                        done});
  }

 private:
  struct Running {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Running> running_;
};

// The rest of a tall page's cut runs on a thread of its own, never on the background executor,
// whose threads the other pages' loads and pictures need meanwhile.
CutThreads& own_threads() {
  static CutThreads threads;
  return threads;
}

void run_on_own_thread(std::function<void()> work) {
  try {
    own_threads().run(work);
  } catch (const std::system_error&) {
    work();  // no thread to spare: the load's own thread does it
  }
}

// The blocking half for a page file on disk. A tall page's tiles are written after the load has
// answered (tile 0 shows from memory meanwhile), and then count towards the image cache's `limit`.
PageLoadResult decode_page_file(const std::filesystem::path& file,
                                const std::optional<std::filesystem::path>& tiles,
                                PageLoadOptions options, std::uint64_t limit) {
  const TileWriting writing{.later = run_on_own_thread, .cache_limit = limit};
  return decode_page(file, tiles, options, writing);
}

// The one head start of the run. The page's file is known once the chapter's list has answered;
// `ended` once nothing more comes (a result, or the head start gave up).
struct HeadStart {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t generation = 0;
  std::filesystem::path series_folder;  // the series' extractions
  std::optional<std::filesystem::path> file;
  PageLoadOptions options;
  std::optional<PageLoadResult> result;
  bool ended = true;
};

HeadStart& head_start() {
  static HeadStart state;
  return state;
}

// Ends head start `generation` (when it is still the latest) with `result` for `file`.
void end_head_start(std::uint64_t generation, std::optional<std::filesystem::path> file,
                    std::optional<PageLoadResult> result) {
  HeadStart& state = head_start();
  {
    const std::lock_guard lock(state.mutex);
    if (state.generation != generation) return;
    state.file = std::move(file);
    state.result = std::move(result);
    state.ended = true;
  }
  state.changed.notify_all();
}

// The head start's result for `file` with `options`, taken once; none when it is for another
// page or other options, or gave up.
std::optional<PageLoadResult> take_head_start(const std::filesystem::path& file,
                                              PageLoadOptions options) {
  HeadStart& state = head_start();
  std::unique_lock lock(state.mutex);
  if (state.ended && !state.file) return std::nullopt;
  // A page of the series: its list answered before its load was asked for, so the head start's
  // own list is in or about to be.
  if (file.parent_path().parent_path() != state.series_folder) return std::nullopt;
  state.changed.wait(lock, [&] { return state.ended || state.file; });
  if (!state.file || *state.file != file || !(state.options == options)) return std::nullopt;
  state.changed.wait(lock, [&] { return state.ended; });
  std::optional<PageLoadResult> taken = std::exchange(state.result, std::nullopt);
  state.file.reset();
  return taken;
}

fw::Task<PageLoadResult> load_remote_reader_page(url::Url url,
                                                 std::optional<start::Services> services,
                                                 PageLoadOptions options,
                                                 fw::BackgroundExecutor background) {
  if (!services || !services->network || !*services->network) {
    std::string why = "the application's services are not installed";
    if (services && !services->network) why = services->network.error();
    co_return std::unexpected(std::string(kPageNotLoaded) + why);
  }
  fw::Task<data::DataResult<std::filesystem::path>> fetching =
      data::run_io(fetch_page_file(*services->network, url));
  auto fetched = co_await std::move(fetching);
  if (!fetched) co_return std::unexpected(std::move(fetched.error()));
  // Named locals rather than temporaries inside the co_await: g++ 12 destroys temporaries of a
  // co_await expression twice in some cases.
  auto decode = [file = std::move(*fetched), tiles = page_tile_folder(services), options,
                 limit = page_cache_limit(services)] {
    return decode_page_file(file, tiles, options, limit);
  };
  fw::Task<PageLoadResult> decoding = background.spawn(std::move(decode));
  PageLoadResult result = co_await std::move(decoding);
  co_return result;
}

}  // namespace

fw::Task<PageLoadResult> load_reader_page(PageRequest request,
                                          std::optional<start::Services> services,
                                          PageLoadOptions options,
                                          fw::BackgroundExecutor background) {
  if (const auto* local = std::get_if<records::PageImage::Local>(&request.source.value)) {
    // Spawned here, so that the file work starts now rather than when the awaiting task first
    // runs, a turn of the event loop later.
    return background.spawn(
        [file = local->path, tiles = page_tile_folder(services), options,
         limit = page_cache_limit(services)] {
          if (auto ready = take_head_start(file, options)) return *std::move(ready);
          return decode_page_file(file, tiles, options, limit);
        });
  }
  return load_remote_reader_page(std::get<records::PageImage::Remote>(request.source.value).url,
                                 std::move(services), options, std::move(background));
}

void begin_local_page_head_start(start::Services services, std::string manga, std::string chapter,
                                 std::optional<std::uint32_t> page, PageLoadOptions options) {
  HeadStart& state = head_start();
  std::uint64_t generation = 0;
  {
    const std::lock_guard lock(state.mutex);
    generation = ++state.generation;
    state.file.reset();
    state.result.reset();
    state.options = options;
    state.series_folder = services.local_folder / manga;
    state.ended = false;
  }
  const std::optional<start::Services> held = services;
  auto work = [generation, services = std::move(services), manga = std::move(manga),
               chapter = std::move(chapter), page, options, tiles = page_tile_folder(held),
               limit = page_cache_limit(held)] {
    auto source = storage::find_local_source(*services.storage, manga);
    if (!source || !*source) return end_head_start(generation, std::nullopt, std::nullopt);
    auto files = archives::local_chapter_pages(**source, chapter, services.local_folder);
    if (!files || files->empty()) return end_head_start(generation, std::nullopt, std::nullopt);
    // The reader's own choice of the start page.
    const auto last = static_cast<std::uint32_t>(files->size() - 1);
    std::uint32_t index = 0;
    if (page) {
      index = *page == 0 ? last : *page - 1;
    } else if (auto saved = storage::get_reading_progress(
                   *services.storage,
                   {records::SourceId{std::string(archives::kLocalSourceId)},
                    records::MangaId{manga}});
               saved && *saved && (*saved)->chapter_id.text == chapter) {
      index = (*saved)->page_index;
    }
    const std::filesystem::path file = (*files)[std::min(index, last)];
    {
      HeadStart& state = head_start();
      const std::lock_guard lock(state.mutex);
      if (state.generation != generation) return;
      state.file = file;
    }
    head_start().changed.notify_all();
    end_head_start(generation, file, decode_page_file(file, tiles, options, limit));
  };
  try {
    own_threads().run(std::move(work));
  } catch (const std::system_error&) {
    end_head_start(generation, std::nullopt, std::nullopt);  // never on the UI thread
  }
}

void await_local_page_head_start() {
  HeadStart& state = head_start();
  std::unique_lock lock(state.mutex);
  state.changed.wait(lock, [&] { return state.ended; });
}

}  // namespace velpra::ui::reader

#pragma GCC diagnostic pop
