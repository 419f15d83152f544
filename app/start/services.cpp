/*
 * Builds the hub in two steps: a stack builder turns the data folder and the database into a
 * network stack, and the hub keeps that result, stack or error text, beside the folder paths. Both
 * program builders come from one function and differ only in an optional copy of the test hosts
 * and CA. That global is looked up when the builder is made, not when it runs, so it must be set
 * before then.
 */
#include "app/start/services.h"

#include <asio/thread_pool.hpp>
#include <optional>

#include "framework/app/app.h"
#include "framework/io/asio_bridge.h"
#include "framework/log/log.h"

namespace velpra::ui::start {
namespace {

constexpr std::string_view kTarget = "velpra::ui::services";

// File work of the image cache and downloads, off the I/O threads; lives as long as the process.
asio::thread_pool& blocking_pool() {
  static auto* pool = new asio::thread_pool(2);  // never joined at exit: work may still hold it
  return *pool;
}

SourceStackBuilder source_stack_with(std::optional<TestCopySources> test_copy) {
  // The closure owns its copy of the test sources and only copies from it, so the builder can be
  // called more than once.
  return [test_copy = std::move(test_copy)](const std::filesystem::path& data_folder,
                                            std::shared_ptr<storage::LibraryDatabase> database) {
    sources::StackConfig config{.data_folder = data_folder, .database = std::move(database)};
    if (test_copy) {
      config.hosts = test_copy->hosts;
      config.http.allow_loopback = true;
      config.http.extra_ca_pem = test_copy->ca_pem;
    }
    // Stacks built here share the one io_context and the one two-thread pool.
    return sources::build_source_stack(fw::io::io_context(), blocking_pool().get_executor(),
                                       std::move(config));
  };
}

}  // namespace

SourceStackBuilder program_source_stack() { return source_stack_with(std::nullopt); }

SourceStackBuilder program_source_stack(fw::App& app) {
  const auto* test_copy = app.try_global<TestCopySources>();
  return source_stack_with(test_copy ? std::optional(*test_copy) : std::nullopt);
}

Services build_services(std::shared_ptr<storage::LibraryDatabase> database,
                        const std::filesystem::path& data_folder,
                        const SourceStackBuilder& build_stack) {
  // The database is copied here, not moved: the initialisers run in order, and the builder below
  // needs the same pointer.
  Services services{.storage = database,
                    .network = build_stack(data_folder, database),
                    .local_folder = data_folder / "local",
                    .archives_folder = data_folder / "archives"};
  // A failed build does not stop the launch; the database and the folders stay usable.
  if (!services.network)
    fw::log::error(kTarget, "networking is unavailable error={}", services.network.error());
  return services;
}

void install_services(fw::App& app, std::shared_ptr<storage::LibraryDatabase> database,
                      const std::filesystem::path& data_folder,
                      const SourceStackBuilder& build_stack) {
  app.set_global(build_services(std::move(database), data_folder, build_stack));
}

Services app_services(fw::App& app) { return app.global<Services>(); }

}  // namespace velpra::ui::start
