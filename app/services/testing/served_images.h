#pragma once
// What the services' tests share (header only): images served from memory through a real image
// pipeline on the I/O runtime, with chosen URLs held until the test answers them, and the
// services hub installed over that pipeline or over the program's network side speaking to a
// loopback HTTPS server.

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/start/services.h"
#include "framework/app/test_app.h"
#include "framework/io/asio_bridge.h"
#include "src/downloads/downloads_manager.h"
#include "src/images/image_pipeline.h"
#include "src/net/http_client.h"
#include "src/sources/network_stack.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::services::testing {

// A PNG header: enough for the cache and the header check.
inline const std::string kServedPng(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03\x08\x06\0\0\0\0\0\0\0", 33);

class ServedImages {
 public:
  // Answers `url` with `body` from now on (default: kServedPng).
  void set_body(const std::string& url, std::string body) {
    std::lock_guard lock(mutex_);
    bodies_[url] = std::move(body);
  }
  // Holds every URL containing `part` until released.
  void hold(const std::string& part) {
    std::lock_guard lock(mutex_);
    held_parts_.insert(part);
  }
  // Answers the held fetches of URLs containing `part` (and stops holding them).
  void release(const std::string& part) {
    std::lock_guard lock(mutex_);
    held_parts_.erase(part);
    std::erase_if(held_, [&](auto& entry) {
      if (entry.first.find(part) == std::string::npos) return false;
      asio::post(fw::io::io_context(),
                 [done = std::move(entry.second), body = body_of(entry.first)] { done(body); });
      return true;
    });
  }
  void release_all() {
    std::set<std::string> parts;
    {
      std::lock_guard lock(mutex_);
      parts = held_parts_;
    }
    for (const auto& part : parts) release(part);
  }
  std::size_t held() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  std::vector<std::string> fetched() {
    std::lock_guard lock(mutex_);
    return fetched_;
  }
  void clear_fetched() {
    std::lock_guard lock(mutex_);
    fetched_.clear();
  }

  images::ImageFetch fetch() {
    return [this](const url::Url& url, std::uint64_t, asio::cancellation_slot,
                  std::function<void(images::ImageFetchResult)> done) {
      std::string href(url.href());
      std::lock_guard lock(mutex_);
      fetched_.push_back(href);
      for (const auto& part : held_parts_) {
        if (href.find(part) != std::string::npos) {
          held_.emplace_back(href, std::move(done));
          return;
        }
      }
      done(body_of(href));
    };
  }

 private:
  std::string body_of(const std::string& url) const {
    auto found = bodies_.find(url);
    return found == bodies_.end() ? kServedPng : found->second;
  }

  std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::set<std::string> held_parts_;
  std::vector<std::pair<std::string, std::function<void(images::ImageFetchResult)>>> held_;
  std::vector<std::string> fetched_;
};

// Settings in `folder`'s "settings" and the hub over `database` with a network side whose image
// pipeline and downloads manager fetch through `served` (which must outlive the app). The
// downloads manager puts files on disk with `sync_to_disk` when given (tests hold or fail it).
// The pipeline's file work runs on `blocking` when given (a test runs it when it wants), else on
// the I/O runtime.
inline void install_services_with_served_images(
    fw::TestApp& t, std::shared_ptr<storage::LibraryDatabase> database,
    const std::filesystem::path& folder, ServedImages& served,
    std::function<std::error_code(const std::filesystem::path&)> sync_to_disk = {},
    std::optional<asio::any_io_executor> blocking = std::nullopt) {
  vorl::use::set_storage_folder(t.app(), folder / "settings");
  t.update([&](fw::App& app) {
    start::install_services(
        app, database, folder,
        [&served, sync_to_disk = std::move(sync_to_disk), blocking](
            const std::filesystem::path& data, std::shared_ptr<storage::LibraryDatabase> db)
            -> std::expected<start::SharedNetworkStack, std::string> {
          auto& io = fw::io::io_context();
          auto stack = std::make_shared<sources::NetworkStack>();
          stack->io = &io;
          stack->images = images::make_image_pipeline(
              io, blocking ? *blocking : asio::any_io_executor(io.get_executor()), served.fetch(),
              {.folder = data / "images", .fetch_permits = 64});
          stack->downloads = downloads::build_downloads_manager(data / "downloads", stack->images,
                                                                std::move(db));
          stack->downloads.sync_to_disk = sync_to_disk;
          return start::SharedNetworkStack(stack);
        });
  });
}

// The hub over `database` with the program's network side (HTTP client, image pipeline and
// downloads manager on the I/O runtime, file work on a pool of its own), its client admitting
// loopback addresses and trusting the test CA `ca_pem`.
inline void install_services_over_https(fw::TestApp& t,
                                        std::shared_ptr<storage::LibraryDatabase> database,
                                        const std::filesystem::path& folder, std::string ca_pem) {
  vorl::use::set_storage_folder(t.app(), folder / "settings");
  t.update([&](fw::App& app) {
    start::install_services(
        app, database, folder,
        [ca_pem = std::move(ca_pem)](const std::filesystem::path& data,
                                     std::shared_ptr<storage::LibraryDatabase> db) {
          static asio::thread_pool blocking(2);
          net::HttpClientConfig http;
          http.allow_loopback = true;
          http.extra_ca_pem = ca_pem;
          http.timeout = std::chrono::seconds(60);
          return sources::build_source_stack(
              fw::io::io_context(), blocking.get_executor(),
              sources::StackConfig{.data_folder = data, .database = std::move(db), .http = http});
        });
  });
}

// Runs the UI thread's work until `done` holds (the I/O workers post nothing to it for these).
inline bool eventually(fw::TestApp& t, const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto give_up = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < give_up) {
    t.run_until_parked();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

}  // namespace velpra::ui::services::testing
