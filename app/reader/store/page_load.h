#pragma once
// One page load as the reader's page-load task runs it: a remote page's file through the image
// pipeline on the I/O runtime, then `decode_page` on the background executor. The awaiting thread
// only starts and awaits.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>

#include "app/reader/store/page_store.h"
#include "app/start/services.h"
#include "base/url/url.h"
#include "framework/asset/image_asset.h"
#include "framework/async/executor.h"
#include "framework/async/task.h"

namespace velpra::ui::reader {

// The cached file of a remote page, or "The page could not be loaded: " and the pipeline's text.
// Runs on the I/O runtime.
fw::Task<std::expected<std::filesystem::path, std::string>> fetch_page_file(
    start::SharedNetworkStack stack, url::Url url);

// The tile folder: the image cache's folder, none without a network side (then nothing is cut).
std::optional<std::filesystem::path> page_tile_folder(const std::optional<start::Services>& services);

// How the app reads page pictures: a tile still being written by a cut is waited for, every other
// file read at once. Blocking; the asset cache calls it off the UI thread.
fw::ImageLoaders page_picture_loaders();

// The whole load of one page; `services` is none when the hub is not installed. A local page's
// file work is on the background executor from this call on, before the task is awaited.
fw::Task<PageLoadResult> load_reader_page(PageRequest request,
                                          std::optional<start::Services> services,
                                          PageLoadOptions options,
                                          fw::BackgroundExecutor background);

// A page of a local series the program was started to read: its chapter's page list (the
// extraction), then the page's load with `options`, on a thread of their own while the window
// starts. `page` as the reader's route gives it (1-based, 0 the last page, none the saved
// position or the first). The reader's load of that file with those options takes the result
// (waiting for it when it is under way) rather than doing the work again; any other load goes
// its own way. Only the latest head start counts.
void begin_local_page_head_start(start::Services services, std::string manga, std::string chapter,
                                 std::optional<std::uint32_t> page, PageLoadOptions options);

// Blocks until the latest head start has its result or gave up.
void await_local_page_head_start();

}  // namespace velpra::ui::reader
