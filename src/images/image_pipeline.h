#pragma once
// The one way remote pictures reach the program: an image URL becomes a file in the image cache
// and the caller gets its path. A cached URL is answered from disk without the network; one URL is
// fetched by one load at a time; at most `fetch_permits` fetches run at once; bodies over
// `max_image_bytes` or without a known picture signature are refused; a cache file appears under
// its final name only once complete; every fetch is followed by a prune of the cache.
//
// Shared state lives on a strand of the caller's io_context, so the io_context may run on any
// number of threads. File work runs on the `blocking` executor.

#include <asio/any_io_executor.hpp>
#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "base/images/codec_error.h"
#include "src/images/image_cache.h"
#include "src/net/http_client.h"
#include "base/url/url.h"

namespace velpra::images {

enum class ImageErrorKind {
  Network,  // the network error's own text
  Io,       // the system error's own text
  Image,    // "image data is corrupt or unsupported: " + the codec error's text
  Worker,   // "image worker stopped unexpectedly: " + text
};

struct ImageError {
  ImageErrorKind kind = ImageErrorKind::Io;
  net::NetworkError network;  // Network
  std::error_code io;         // Io
  CodecError image;           // Image
  std::string worker;         // Worker: "semaphore closed" or why a background task ended
  bool operator==(const ImageError&) const = default;
};

std::string display(const ImageError& error);

using ImageResult = std::expected<std::filesystem::path, ImageError>;

struct ImagePipelineConfig {
  std::filesystem::path folder;  // the data folder joined with "images"
  std::uint64_t cache_limit = kImageCacheLimit;
  std::uint64_t max_image_bytes = 67'108'864;  // 64 MiB
  std::size_t fetch_permits = 4;
};

// Fetches a URL's body with a byte cap; `done` may run on any thread. A signal on `cancel` asks
// the fetch to stop; its later answer is ignored.
using ImageFetchResult = std::expected<std::string, net::NetworkError>;
using ImageFetch =
    std::function<void(const url::Url& url, std::uint64_t cap, asio::cancellation_slot cancel,
                       std::function<void(ImageFetchResult)> done)>;

class ImagePipeline;

// A pipeline fetching through the client, with the image-host Referer.
std::shared_ptr<ImagePipeline> make_image_pipeline(asio::io_context& io,
                                                   asio::any_io_executor blocking,
                                                   std::shared_ptr<net::HttpClient> client,
                                                   ImagePipelineConfig config);
// A pipeline fetching through `fetch` (tests hold fetches open with it).
std::shared_ptr<ImagePipeline> make_image_pipeline(asio::io_context& io,
                                                   asio::any_io_executor blocking, ImageFetch fetch,
                                                   ImagePipelineConfig config);

const ImagePipelineConfig& pipeline_config(const ImagePipeline& pipeline);

// The cache path of the URL (pure).
std::filesystem::path image_cache_file(const ImagePipeline& pipeline, const url::Url& url);

// The cache file of the URL, fetched first when missing. `done` runs once, posted to the
// io_context. A path may be removed by a later prune or clear before the caller opens it; a caller
// that finds it gone loads once more.
void load_image(const std::shared_ptr<ImagePipeline>& pipeline, const url::Url& url,
                std::function<void(ImageResult)> done);
// As above; a signal on `cancel` drops the load: it gives back its URL's turn or its place in
// the turn queue and its fetch permit or its place in the permit queue, stops the fetch in flight,
// and completes with `Network` "the request was cancelled". File work already started runs to
// its end first (a body being stored is still stored).
void load_image(const std::shared_ptr<ImagePipeline>& pipeline, const url::Url& url,
                asio::cancellation_slot cancel, std::function<void(ImageResult)> done);

asio::io_context& pipeline_io(const ImagePipeline& pipeline);
// The executor the pipeline hands file work to; its neighbours use it for theirs.
const asio::any_io_executor& pipeline_blocking(const ImagePipeline& pipeline);

// `load_image` as an Asio operation: any completion token, cancelled through the handler's
// cancellation slot; the completion runs on the handler's executor, else on the io_context.
template <class Token>
auto async_load_image(std::shared_ptr<ImagePipeline> pipeline, url::Url url, Token&& token) {
  return asio::async_initiate<Token, void(ImageResult)>(
      [](auto handler, std::shared_ptr<ImagePipeline> pipeline, url::Url url) {
        using Handler = decltype(handler);
        auto slot = asio::get_associated_cancellation_slot(handler);
        auto work = asio::make_work_guard(
            asio::get_associated_executor(handler, pipeline_io(*pipeline).get_executor()));
        auto shared = std::make_shared<Handler>(std::move(handler));
        load_image(pipeline, url, slot, [shared, work](ImageResult r) mutable {
          asio::dispatch(work.get_executor(),
                         [shared, r = std::move(r)]() mutable { (*shared)(std::move(r)); });
          work.reset();
        });
      },
      token, std::move(pipeline), std::move(url));
}

// Closes the fetch permits: loads waiting for one, and later loads that need one, fail with
// `Worker` "semaphore closed". Fetches already running finish.
void close_image_pipeline(const std::shared_ptr<ImagePipeline>& pipeline);

// The total size of the cache files, or the error's text. `done` is posted to the io_context.
void image_cache_size(const std::shared_ptr<ImagePipeline>& pipeline,
                      std::function<void(std::expected<std::uint64_t, std::string>)> done);
// Removes every cache file; gives the bytes freed, or the error's text.
void clear_image_cache(const std::shared_ptr<ImagePipeline>& pipeline,
                       std::function<void(std::expected<std::uint64_t, std::string>)> done);

}  // namespace velpra::images
