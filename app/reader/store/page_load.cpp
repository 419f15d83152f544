#include "app/reader/store/page_load.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "app/data/source_tasks.h"
#include "app/reader/store/tiles.h"
#include "base/heap/heap.h"
#include "framework/io/asio_bridge.h"
#include "src/images/image_pipeline.h"
#include "src/sources/network_stack.h"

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
void run_on_own_thread(std::function<void()> work) {
  static CutThreads threads;
  try {
    threads.run(work);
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
          return decode_page_file(file, tiles, options, limit);
        });
  }
  return load_remote_reader_page(std::get<records::PageImage::Remote>(request.source.value).url,
                                 std::move(services), options, std::move(background));
}

}  // namespace velpra::ui::reader

#pragma GCC diagnostic pop
