#include "app/reader/store/page_load.h"

#include "app/data/source_tasks.h"
#include "app/reader/store/tiles.h"
#include "framework/io/asio_bridge.h"
#include "src/archives/local_pages.h"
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
    // A tile that fails to be written is missing, which the read below says.
    static_cast<void>(await_tile(source.location));
    return fw::read_image_file(source.location);
  }};
}

namespace {

std::uint64_t page_cache_limit(const std::optional<start::Services>& services) {
  if (!page_tile_folder(services)) return images::kImageCacheLimit;
  return images::pipeline_config(*(*services->network)->images).cache_limit;
}

// The blocking half for a page file on disk: a page of an archive still being extracted comes
// first in its extraction. A tall page's tiles after the first are written on `background`
// after the load has answered, and then count towards the image cache's `limit`.
PageLoadResult decode_page_file(const std::filesystem::path& file, bool local,
                                const std::optional<std::filesystem::path>& tiles,
                                PageLoadOptions options, std::uint64_t limit,
                                const fw::BackgroundExecutor& background) {
  if (local) {
    if (auto extracted = archives::await_local_page(file); !extracted) {
      return std::unexpected(std::string(kPageUnreadable) + archives::display(extracted.error()));
    }
  }
  const TileWriting writing{.later = [background](std::function<void()> work) {
                              background.spawn(std::move(work)).detach();
                            },
                            .cache_limit = limit};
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
                 limit = page_cache_limit(services), background] {
    return decode_page_file(file, false, tiles, options, limit, background);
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
         limit = page_cache_limit(services), background] {
          return decode_page_file(file, true, tiles, options, limit, background);
        });
  }
  return load_remote_reader_page(std::get<records::PageImage::Remote>(request.source.value).url,
                                 std::move(services), options, std::move(background));
}

}  // namespace velpra::ui::reader

#pragma GCC diagnostic pop
