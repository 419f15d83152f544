/*
 * Gives views the local file of a cover picture and remembers for each address whether it is
 * pending, ready or failed. `cover_path` answers from that map first; for a new address it settles
 * a file URL on the spot, takes a file already in the image cache, or starts `fetch_cover`, which
 * loads on the I/O thread and records the result back in the app. Views that read through the
 * version signal are woken when it is bumped, and a change to the map does not bump it by itself.
 * Retry sets remember by name which failed covers were asked for again. `install_covers` has to
 * run before the rest.
 */
#include "app/services/covers.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/data/source_tasks.h"
#include "app/start/services.h"
#include "base/images/decode.h"
#include "base/url/file_url.h"
#include "framework/io/asio_bridge.h"
#include "framework/log/log.h"
#include "src/downloads/chapter_download.h"
#include "src/images/image_pipeline.h"
#include "src/sources/network_stack.h"

namespace velpra::ui::services {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kCoversLog = "velpra::ui::covers";
constexpr auto kCoverWakeDelay = 60ms;
constexpr auto kCoverSetDismissDelay = 3500ms;

Covers& covers_of(fw::App& app) { return app.global<Covers>(); }

// `symlink_status` does not follow links, so a link to a picture is refused, as are folders and
// missing files.
bool regular_file(const std::filesystem::path& path) {
  std::error_code error;
  auto status = std::filesystem::symlink_status(path, error);
  return !error && std::filesystem::is_regular_file(status);
}

// The pipeline's load of the cover into the image cache, on the I/O thread.
fw::Task<images::ImageResult> load_cover_on_io(start::SharedNetworkStack stack, url::Url url) {
  // The lambda refers to `stack` and `url` in the coroutine's frame, which stays alive until the
  // awaited load has finished.
  auto start = [&](auto handler) {
    images::async_load_image(stack->images, url, std::move(handler));
  };
  auto operation = fw::io::await_op<void(images::ImageResult)>(std::move(start));
  co_return co_await operation;
}

// Enough for most headers; a header further in (a JPEG's frame behind large EXIF blocks, a
// TIFF's directory at its end) is read from the whole file.
constexpr std::size_t kCoverHeadBytes = 64 * 1024;

// Whether the cache file holds a picture (format from its content, then its size); a file that
// does not is removed, so that the next attempt downloads it again.
bool holds_a_picture(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> head(kCoverHeadBytes);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // Cut to what was read. A file that could not be opened gives an empty head, which is no
  // picture.
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (images::read_info(head)) return true;
  // A shorter head was already the whole file. With a full one the stream stands just after byte
  // 65,536, so the rest is appended and the header looked for once more.
  if (head.size() == kCoverHeadBytes) {
    std::vector<std::uint8_t> rest((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    head.insert(head.end(), rest.begin(), rest.end());
    if (images::read_info(head)) return true;
  }
  fw::log::debug(kCoversLog, "cover is not an image");
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  return false;
}

fw::Task<void> fetch_cover(fw::AsyncApp app, start::SharedNetworkStack stack, url::Url url) {
  // Taken before `url` is moved into the load; the map is keyed by this form of the address.
  std::string key(url.href());
  auto work = fw::io::run_on_io(load_cover_on_io(std::move(stack), std::move(url)));
  auto outcome = co_await std::move(work).join();
  // Starts as failed, so a broken task, a load error and a file without a picture all end there
  // unless the last branch replaces it.
  CoverState state = CoverFailed{};
  if (!outcome) {
    fw::log::debug(kCoversLog, "cover task failed error={}", fw::display(outcome.error()));
  } else if (!*outcome) {
    fw::log::debug(kCoversLog, "cover failed to load error={}", images::display(outcome->error()));
  } else if (holds_a_picture(**outcome)) {
    state = CoverReady{std::move(**outcome)};
  }
  bool wake = false;
  auto settled = app.update([&](fw::App& a) {
    auto& covers = covers_of(a);
    put_cover_state(covers, std::move(key), std::move(state));
    // Only the first fetch to settle takes on the wake-up; the others see the flag and end. With
    // fetches settling at 0, 20 and 50 ms there is one bump, at about 60 ms, and one settling
    // after that starts a new wait.
    if (!covers.notify_scheduled) {
      covers.notify_scheduled = true;
      wake = true;
    }
  });
  if (!settled || !wake) co_return;
  // Every fetch that settles within this window wakes the views with this one bump.
  co_await app.foreground().timer(kCoverWakeDelay);
  static_cast<void>(app.update([](fw::App& a) {
    covers_of(a).notify_scheduled = false;
    set_covers_signal(a);
  }));
}

std::optional<std::filesystem::path> settle_file_cover(Covers& covers, const url::Url& url,
                                                       fw::App& app) {
  std::string key(url.href());
  auto path = url::path_from_file_url(url);
  if (path) {
    // Both paths are normalized before they are compared, so ".." parts count:
    // "/local/a/../../etc/x" becomes "/etc/x", which is not within "/local".
    std::filesystem::path file = std::filesystem::path(*path).lexically_normal();
    auto local = start::app_services(app).local_folder.lexically_normal();
    if (downloads::path_within(file, local) && regular_file(file)) {
      put_cover_state(covers, std::move(key), CoverReady{file});
      return file;
    }
  }
  // The refusal is recorded too, so later calls answer from the map without going to the disk.
  put_cover_state(covers, std::move(key), CoverFailed{});
  return std::nullopt;
}

}  // namespace

namespace {

// Pending and failed both count as unsettled; `Covers::unsettled` is the number of such entries in
// the map.
bool unsettled(const CoverState& state) { return !std::holds_alternative<CoverReady>(state); }

}  // namespace

void put_cover_state(Covers& covers, std::string url, CoverState state) {
  // Counted before `state` is moved away. Replacing takes the old entry off again below: pending
  // to failed is +1 and -1, pending to ready only -1.
  if (unsettled(state)) ++covers.unsettled;
  auto found = covers.states.find(url);
  if (found == covers.states.end()) {
    covers.states.emplace(std::move(url), std::move(state));
    return;
  }
  if (unsettled(found->second)) --covers.unsettled;
  found->second = std::move(state);
}

void erase_cover_states(Covers& covers,
                        const std::function<bool(const std::string&, const CoverState&)>& drop) {
  // `drop` runs while the map is being walked, so it must not add or remove entries itself.
  std::erase_if(covers.states, [&](const auto& entry) {
    if (!drop(entry.first, entry.second)) return false;
    if (unsettled(entry.second)) --covers.unsettled;
    return true;
  });
}

void install_covers(fw::App& app) {
  app.set_global(Covers{.version = vorl::use::Signal<std::uint64_t>(0, app)});
}

std::optional<std::filesystem::path> cover_path(const url::Url& url, fw::App& app) {
  auto& covers = covers_of(app);
  // Read for its subscription alone, and before any return, so a view that gets nothing now is
  // woken once the cover arrives.
  static_cast<void>(covers.version.get(app));
  std::string key(url.href());
  if (auto found = covers.states.find(key); found != covers.states.end()) {
    if (const auto* ready = std::get_if<CoverReady>(&found->second)) return ready->path;
    // A failed cover is not fetched again from here; its entry has to be erased first, by
    // `retry_failed_covers` or the purge below.
    return std::nullopt;
  }
  if (url.scheme() == "file") return settle_file_cover(covers, url, app);
  auto services = start::app_services(app);
  // Nothing is recorded without a network stack, so a later call tries again.
  if (!services.network || !*services.network || !(*services.network)->images) return std::nullopt;
  const auto& stack = *services.network;
  auto cache_file = images::image_cache_file(*stack->images, url);
  if (covers.states.size() >= kCoverStatesPurgeAt) {
    // Pending entries stay, since without them the next call would start a second fetch of the
    // same address. A dropped ready cover is found again through its cache file.
    erase_cover_states(covers, [](const std::string&, const CoverState& state) {
      return !std::holds_alternative<CoverPending>(state);
    });
  }
  if (regular_file(cache_file)) {
    put_cover_state(covers, std::move(key), CoverReady{cache_file});
    return cache_file;
  }
  // Recorded before the fetch is spawned, so calls made in the meantime find the entry and start
  // no other.
  put_cover_state(covers, std::move(key), CoverPending{});
  app.foreground().spawn(fetch_cover(app.to_async(), stack, url)).detach();
  return std::nullopt;
}

std::optional<std::filesystem::path> cover_path(std::string_view url, fw::App& app) {
  auto parsed = url::parse(url);
  if (!parsed) return std::nullopt;
  return cover_path(*parsed, app);
}

void retry_failed_covers(const std::string& name, const std::vector<std::string>& urls,
                         fw::App& app) {
  auto& covers = covers_of(app);
  std::vector<std::string> kept;
  for (const auto& url : urls) {
    // Looked up as given, so the addresses must have the form `href` yields, under which
    // `cover_path` stores them.
    auto found = covers.states.find(url);
    if (found != covers.states.end() && std::holds_alternative<CoverFailed>(found->second)) {
      kept.push_back(url);
    }
  }
  for (const auto& url : kept) {
    // The entry has to go, or `cover_path` below would find it and return without a new fetch.
    covers.states.erase(url);
    --covers.unsettled;  // each was failed
  }
  covers.sets[name] = kept;
  for (const auto& url : kept) {
    if (auto parsed = url::parse(url)) {
      static_cast<void>(cover_path(*parsed, app));
    } else {
      // An address that does not parse cannot be fetched; it is put back as failed so that it
      // still shows in the counts.
      put_cover_state(covers, url, CoverFailed{});
    }
  }
  set_covers_signal(app);
}

void set_aside_covers(const std::string& name, fw::App& app) {
  covers_of(app).sets.erase(name);
  set_covers_signal(app);
}

void dismiss_cover_set(const std::string& name, std::vector<std::string> urls, fw::App& app) {
  app.spawn([name, urls = std::move(urls)](fw::AsyncApp async) -> fw::Task<void> {
       co_await async.foreground().timer(kCoverSetDismissDelay);
       static_cast<void>(async.update([&](fw::App& a) {
         auto& covers = covers_of(a);
         auto found = covers.sets.find(name);
         // If a retry during the delay stored another list under this name, that newer set stays.
         if (found == covers.sets.end() || found->second != urls) return;
         covers.sets.erase(found);
         set_covers_signal(a);
       }));
     })
      .detach();
}

std::pair<std::size_t, std::size_t> count_cover_states(const std::vector<std::string>& urls,
                                                       fw::App& app) {
  auto& covers = covers_of(app);
  static_cast<void>(covers.version.get(app));
  std::size_t failed = 0;
  std::size_t pending = 0;
  // Comes after the version is read, so the caller is subscribed even when this shortcut skips the
  // lookups.
  if (covers.unsettled == 0) return {0, 0};
  for (const auto& url : urls) {
    auto found = covers.states.find(url);
    if (found == covers.states.end()) continue;
    if (std::holds_alternative<CoverFailed>(found->second)) ++failed;
    if (std::holds_alternative<CoverPending>(found->second)) ++pending;
  }
  return {failed, pending};
}

std::optional<std::vector<std::string>> cover_retry_set(const std::string& name, fw::App& app) {
  auto& covers = covers_of(app);
  static_cast<void>(covers.version.get(app));
  auto found = covers.sets.find(name);
  // No set is different from an empty one, which a retry that found nothing failed leaves behind.
  if (found == covers.sets.end()) return std::nullopt;
  return found->second;
}

void set_covers_signal(fw::App& app) {
  // The number itself has no meaning; it only has to change for the readers to be woken.
  covers_of(app).version.update(app, [](std::uint64_t& v) { ++v; });
}

std::uint64_t covers_version(fw::App& app) {
  // Untracked, so reading the version here does not subscribe the caller to it.
  return covers_of(app).version.get_untracked(app);
}

}  // namespace velpra::ui::services
