/*
 * Turns an image URL into a cached file's path by moving one load object through a chain of posted
 * steps that hop between the file executor and a strand. A load looks for the file; if it is
 * missing, the load queues for its URL, looks again, queues for a fetch permit, fetches and
 * stores. The strand does the work of a mutex for the queues and the permit count. A load that
 * took its URL's turn must end through `leave`, which passes on what it holds; one without the
 * turn ends through `finish` directly.
 */
#include "src/images/image_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <cerrno>
#include <deque>
#include <exception>
#include <optional>
#include <unordered_map>

#include "base/images/image_format.h"
#include "src/net/http_async.h"

namespace velpra::images {

namespace fs = std::filesystem;

std::string display(const ImageError& error) {
  switch (error.kind) {
    case ImageErrorKind::Network:
      return net::display(error.network);
    case ImageErrorKind::Io:
      return error.io.message();
    case ImageErrorKind::Image:
      return "image data is corrupt or unsupported: " + display(error.image);
    case ImageErrorKind::Worker:
      return "image worker stopped unexpectedly: " + error.worker;
  }
  // Reached only when `kind` holds a value outside the enum.
  return {};
}

// Named, not anonymous: ImagePipeline, a class of the header, holds loads and their turns.
namespace pipeline_parts {
struct Load;

// The loads of one URL take turns: the first runs, the others wait in arrival order.
struct UrlTurns {
  // Holds only the loads behind the current one: with A running and B and C queued, this is {B,
  // C}. Empty does not mean the URL is free; the map entry itself marks the turn as taken.
  std::deque<std::shared_ptr<Load>> waiting;
};
}  // namespace pipeline_parts
using pipeline_parts::Load;
using pipeline_parts::UrlTurns;

namespace {

ImageError io_error(std::error_code ec) { return {.kind = ImageErrorKind::Io, .io = ec}; }
ImageError worker_error(std::string text) {
  return {.kind = ImageErrorKind::Worker, .worker = std::move(text)};
}

// Creates or truncates the file and writes all of `bytes`.
std::error_code write_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code ec;
  // A write may take less than asked: with 10 bytes left and 4 taken, the loop goes round for the
  // other 6. Empty `bytes` skips the loop and leaves an empty file.
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ec = {errno, std::generic_category()};
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so that error counts too, unless an
  // earlier one is already held.
  if (::close(fd) != 0 && !ec) ec = {errno, std::generic_category()};
  return ec;
}

}  // namespace

// `io`, `blocking`, `fetch` and `config` stay as constructed, so file work can read `config` off
// the strand. `io` is a reference: the io_context has to outlive the pipeline.
class ImagePipeline : public std::enable_shared_from_this<ImagePipeline> {
 public:
  // `permits` reads `this->config` because the parameter of that name is already moved from;
  // `config` must therefore stay declared before `permits`.
  ImagePipeline(asio::io_context& io, asio::any_io_executor blocking, ImageFetch fetch,
                ImagePipelineConfig config)
      : io(io),
        strand(asio::make_strand(io)),
        blocking(std::move(blocking)),
        fetch(std::move(fetch)),
        config(std::move(config)),
        permits(this->config.fetch_permits) {}

  asio::io_context& io;
  asio::strand<asio::io_context::executor_type> strand;
  asio::any_io_executor blocking;
  ImageFetch fetch;
  ImagePipelineConfig config;
  // On the strand only.
  std::unordered_map<std::string, UrlTurns> in_flight;  // a URL is here while a load holds its turn
  // Permits nobody holds. This is 0 whenever `permit_waiters` is not empty, because `leave` hands
  // a permit straight to the front waiter.
  std::size_t permits;
  std::deque<std::shared_ptr<Load>> permit_waiters;
  bool closed = false;
};

namespace pipeline_parts {

// Where a load stands; only the strand moves it on, except out of `Checking`.
enum class Stage { Checking, WaitingTurn, TakingTurn, WaitingPermit, Fetching, Storing, Done };

struct Load {
  Load(std::shared_ptr<ImagePipeline> pipeline, const url::Url& url,
       std::function<void(ImageResult)> done)
      : pipeline(std::move(pipeline)),
        url(url),
        key(url.href()),
        path(image_cache_file(*this->pipeline, url)),
        done(std::move(done)) {}

  // Keeps the pipeline alive while the load exists, so a caller may drop its own pointer
  // meanwhile.
  std::shared_ptr<ImagePipeline> pipeline;
  url::Url url;
  std::string key;
  fs::path path;
  std::function<void(ImageResult)> done;
  Stage stage = Stage::Checking;
  // Tells `leave` whether there is a permit to give back; a load that finds the file on its second
  // look, or fails while waiting for a permit, has none.
  bool has_permit = false;
  std::atomic<bool> cancelled = false;  // set on the strand, read by file work too
  std::atomic<bool> finished = false;
  asio::cancellation_signal fetch_cancel;  // emitted on the strand only
};

}  // namespace pipeline_parts
using pipeline_parts::Stage;

namespace {

ImageError cancelled_error() {
  return {.kind = ImageErrorKind::Network,
          .network = net::NetworkError{.kind = net::NetworkErrorKind::Cancelled}};
}

// Completes the load once; later results (a fetch answering after a cancel) are dropped.
void finish(const std::shared_ptr<Load>& load, ImageResult result) {
  if (load->finished.exchange(true)) return;
  // Posted to the io_context rather than the strand, so callbacks of different loads may overlap
  // when several threads run it.
  asio::post(load->pipeline->io, [load, result = std::move(result)]() mutable {
    // Moved out so that the callback and its captures are freed once it has run, even if a slow
    // fetch still holds the load.
    auto done = std::move(load->done);
    done(std::move(result));
  });
}

void on_strand(const std::shared_ptr<Load>& load, std::function<void()> f) {
  asio::post(load->pipeline->strand, std::move(f));
}

void fetch_now(const std::shared_ptr<Load>& load);
void take_turn(const std::shared_ptr<Load>& load);

// The prune that follows every success, as the load's result; on the blocking executor.
ImageResult prune_after(const Load& load) {
  const auto& config = load.pipeline->config;
  std::expected<void, std::error_code> pruned;
  try {
    pruned = prune_image_cache(config.folder, config.cache_limit);
  } catch (const std::exception& e) {
    return std::unexpected(worker_error(e.what()));
  }
  if (!pruned) return std::unexpected(io_error(pruned.error()));
  return load.path;
}

void prune_then_finish(const std::shared_ptr<Load>& load) {
  asio::post(load->pipeline->blocking, [load] { finish(load, prune_after(*load)); });
}

// On the strand: gives the permit back (to the next waiter first) and the URL's turn to the next
// load of that URL, then ends this load; a success is pruned first.
void leave(const std::shared_ptr<Load>& load, ImageResult result) {
  auto& p = *load->pipeline;
  load->stage = Stage::Done;
  if (load->has_permit) {
    load->has_permit = false;
    if (!p.permit_waiters.empty()) {
      // The permit changes hands without passing through `permits`: with 4 out and one load
      // waiting, the count stays 0 and a newcomer cannot overtake.
      auto next = std::move(p.permit_waiters.front());
      p.permit_waiters.pop_front();
      next->has_permit = true;
      next->stage = Stage::Fetching;
      // A cancel may land before this posted step runs; it sets the stage to `Done`, and
      // `fetch_now` then does nothing.
      on_strand(next, [next] { fetch_now(next); });
    } else {
      ++p.permits;
    }
  }
  auto it = p.in_flight.find(load->key);
  if (it != p.in_flight.end()) {
    if (it->second.waiting.empty()) {
      p.in_flight.erase(it);
    } else {
      // The map entry stays while the turn passes on, so loads arriving now queue up instead of
      // starting a second fetch.
      auto next = std::move(it->second.waiting.front());
      it->second.waiting.pop_front();
      next->stage = Stage::TakingTurn;
      take_turn(next);
    }
  }
  if (!result) return finish(load, std::move(result));
  // Also reached without a fetch: of two simultaneous loads of one URL, the second finds the first
  // one's file and still prunes.
  prune_then_finish(load);
}

void acquire_permit(const std::shared_ptr<Load>& load) {
  auto& p = *load->pipeline;
  // Tested before the count, so that after closing even a free permit is refused.
  if (p.closed) return leave(load, std::unexpected(worker_error("semaphore closed")));
  // With 4 permits, a fifth URL finds 0 here and parks, keeping its URL's turn while it waits.
  if (p.permits == 0) {
    load->stage = Stage::WaitingPermit;
    p.permit_waiters.push_back(load);
    return;
  }
  --p.permits;
  load->has_permit = true;
  load->stage = Stage::Fetching;
  fetch_now(load);
}

// Writes the body; the prune comes after the permit and the URL's turn are given back, so that
// it holds up no other load.
void store(const std::shared_ptr<Load>& load, std::string body) {
  load->stage = Stage::Storing;
  asio::post(load->pipeline->blocking, [load, body = std::move(body)] {
    // The process id is passed for the temporary name because other processes may share the
    // folder; within one pipeline the URL's turn keeps writers apart.
    const auto part = image_cache_part_file(load->path, static_cast<long>(::getpid()));
    std::error_code ec = write_file(part, body);
    if (!ec) {
      // The rename gives the finished file its final name in one step, so an existence check does
      // not find a half-written body.
      fs::rename(part, load->path, ec);
      if (ec) {
        // A separate code keeps the rename's error, which is the one to report.
        std::error_code ignored;
        fs::remove(part, ignored);
      }
    }
    on_strand(load, [load, ec] {
      // A body that was written stays on disk for later loads, though this one reports the cancel.
      if (load->cancelled) return leave(load, std::unexpected(cancelled_error()));
      if (ec) return leave(load, std::unexpected(io_error(ec)));
      leave(load, load->path);
    });
  });
}

void fetch_now(const std::shared_ptr<Load>& load) {
  if (load->stage != Stage::Fetching) return;  // dropped before its turn to fetch came
  auto& p = *load->pipeline;
  // The callback holds the load, and with it the signal whose slot the fetch uses. It may run on
  // any thread, hence the hop to the strand before `stage` is read.
  p.fetch(
      load->url, p.config.max_image_bytes, load->fetch_cancel.slot(), [load](ImageFetchResult r) {
        on_strand(load, [load, r = std::move(r)]() mutable {
          // After a cancel the permit and the turn already belong to others, so a late answer must
          // not be stored.
          if (load->stage != Stage::Fetching) return;
          if (!r) {
            return leave(load, std::unexpected(ImageError{.kind = ImageErrorKind::Network,
                                                          .network = std::move(r.error())}));
          }
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(r->data());
          // Checked before any file work, so a refused body leaves no file behind.
          if (!sniff_format({bytes, r->size()})) {
            return leave(load, std::unexpected(
                                   ImageError{.kind = ImageErrorKind::Image,
                                              .image = {.kind = CodecErrorKind::UnknownFormat}}));
          }
          store(load, std::move(*r));
        });
      });
}

// Holding the URL's turn: another load may have written the file meanwhile.
void take_turn(const std::shared_ptr<Load>& load) {
  asio::post(load->pipeline->blocking, [load] {
    std::error_code ec;
    const bool exists = fs::exists(load->path, ec);
    on_strand(load, [load, ec, exists] {
      // A cancel made during the look is acted on here, before a permit is taken.
      if (load->cancelled) return leave(load, std::unexpected(cancelled_error()));
      if (ec) return leave(load, std::unexpected(io_error(ec)));
      if (exists) return leave(load, load->path);
      acquire_permit(load);
    });
  });
}

void wait_for_turn(const std::shared_ptr<Load>& load) {
  // No turn is held yet, so this ends through `finish`, not `leave`.
  if (load->cancelled) return finish(load, std::unexpected(cancelled_error()));
  // Inserting the key is what takes the turn: the first load creates the entry and goes on, the
  // next gets `first` as false and queues.
  auto [it, first] = load->pipeline->in_flight.try_emplace(load->key);
  if (!first) {
    load->stage = Stage::WaitingTurn;
    it->second.waiting.push_back(load);
    return;
  }
  load->stage = Stage::TakingTurn;
  take_turn(load);
}

// On the strand. A load busy with file work notices the flag when that work is done.
void cancel(const std::shared_ptr<Load>& load) {
  load->cancelled = true;
  auto& p = *load->pipeline;
  switch (load->stage) {
    case Stage::WaitingTurn: {
      // The entry exists as long as a load waits in it, since `leave` erases it only when
      // `waiting` is empty.
      auto& waiting = p.in_flight[load->key].waiting;
      std::erase(waiting, load);
      load->stage = Stage::Done;
      return finish(load, std::unexpected(cancelled_error()));
    }
    case Stage::WaitingPermit:
      std::erase(p.permit_waiters, load);
      return leave(load, std::unexpected(cancelled_error()));
    case Stage::Fetching:
      // `leave` follows at once, without waiting for the fetch to confirm that it stopped.
      load->fetch_cancel.emit(asio::cancellation_type::terminal);
      return leave(load, std::unexpected(cancelled_error()));
    // The flag is read again after the first look, in `wait_for_turn`, and in the strand steps
    // after the second look and the write. At `Done` the outcome is settled, so a cancel during
    // the prune changes nothing.
    case Stage::Checking:
    case Stage::TakingTurn:
    case Stage::Storing:
    case Stage::Done:
      return;
  }
}

template <class Work>
void blocking_task(const std::shared_ptr<ImagePipeline>& pipeline, Work work,
                   std::function<void(std::expected<std::uint64_t, std::string>)> done) {
  // Takes no turn and no permit, so this work can overlap with running loads.
  asio::post(pipeline->blocking, [pipeline, work, done = std::move(done)]() mutable {
    std::expected<std::uint64_t, std::string> out;
    try {
      auto r = work(pipeline->config.folder);
      if (r) {
        out = *r;
      } else {
        out = std::unexpected(display(io_error(r.error())));
      }
    } catch (const std::exception& e) {
      out = std::unexpected(display(worker_error(e.what())));
    }
    asio::post(pipeline->io, [done = std::move(done), out = std::move(out)] { done(out); });
  });
}

}  // namespace

std::shared_ptr<ImagePipeline> make_image_pipeline(asio::io_context& io,
                                                   asio::any_io_executor blocking, ImageFetch fetch,
                                                   ImagePipelineConfig config) {
  return std::make_shared<ImagePipeline>(io, std::move(blocking), std::move(fetch),
                                         std::move(config));
}

std::shared_ptr<ImagePipeline> make_image_pipeline(asio::io_context& io,
                                                   asio::any_io_executor blocking,
                                                   std::shared_ptr<net::HttpClient> client,
                                                   ImagePipelineConfig config) {
  ImageFetch fetch = [client](const url::Url& url, std::uint64_t cap,
                              asio::cancellation_slot cancel,
                              std::function<void(ImageFetchResult)> done) {
    // Binding makes the slot the callback's associated one, which is where Asio operations look
    // for cancellation.
    net::read_response_bytes(client, url, cap, true,
                             asio::bind_cancellation_slot(cancel, std::move(done)));
  };
  return make_image_pipeline(io, std::move(blocking), std::move(fetch), std::move(config));
}

const ImagePipelineConfig& pipeline_config(const ImagePipeline& pipeline) {
  return pipeline.config;
}

std::filesystem::path image_cache_file(const ImagePipeline& pipeline, const url::Url& url) {
  return image_cache_file(pipeline.config.folder, url.href());
}

asio::io_context& pipeline_io(const ImagePipeline& pipeline) { return pipeline.io; }
const asio::any_io_executor& pipeline_blocking(const ImagePipeline& pipeline) {
  return pipeline.blocking;
}

void load_image(const std::shared_ptr<ImagePipeline>& pipeline, const url::Url& url,
                std::function<void(ImageResult)> done) {
  load_image(pipeline, url, asio::cancellation_slot(), std::move(done));
}

void load_image(const std::shared_ptr<ImagePipeline>& pipeline, const url::Url& url,
                asio::cancellation_slot cancel_slot, std::function<void(ImageResult)> done) {
  auto load = std::make_shared<Load>(pipeline, url, std::move(done));
  // The default slot passed by the overload above is not connected and gets no handler.
  if (cancel_slot.is_connected()) {
    // Weak, so that a long-lived signal does not keep a finished load alive.
    cancel_slot.assign([weak = std::weak_ptr<Load>(load)](asio::cancellation_type) {
      if (auto l = weak.lock()) on_strand(l, [l] { cancel(l); });
    });
  }
  // A hit costs a folder creation and an existence check: no lock, no network, no prune.
  asio::post(pipeline->blocking, [load] {
    std::error_code ec;
    // Done on each load, so a folder deleted while the program runs is created again; an existing
    // one is no error.
    fs::create_directories(load->pipeline->config.folder, ec);
    if (ec) return finish(load, std::unexpected(io_error(ec)));
    const bool exists = fs::exists(load->path, ec);
    if (ec) return finish(load, std::unexpected(io_error(ec)));
    if (load->cancelled) return finish(load, std::unexpected(cancelled_error()));
    if (exists) return finish(load, load->path);
    on_strand(load, [load] { wait_for_turn(load); });
  });
}

void close_image_pipeline(const std::shared_ptr<ImagePipeline>& pipeline) {
  asio::post(pipeline->strand, [pipeline] {
    pipeline->closed = true;
    auto waiters = std::move(pipeline->permit_waiters);
    // A moved-from deque has unspecified contents, so it is emptied explicitly.
    pipeline->permit_waiters.clear();
    // These loads hold turns but no permits. The next load of each URL looks for the file and, if
    // it is missing, fails in `acquire_permit`.
    for (auto& load : waiters) leave(load, std::unexpected(worker_error("semaphore closed")));
  });
}

void image_cache_size(const std::shared_ptr<ImagePipeline>& pipeline,
                      std::function<void(std::expected<std::uint64_t, std::string>)> done) {
  blocking_task(pipeline, &image_cache_total, std::move(done));
}

void clear_image_cache(const std::shared_ptr<ImagePipeline>& pipeline,
                       std::function<void(std::expected<std::uint64_t, std::string>)> done) {
  blocking_task(pipeline, &remove_image_cache_files, std::move(done));
}

}  // namespace velpra::images
