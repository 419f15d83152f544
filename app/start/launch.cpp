#include "app/start/launch.h"

#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "app/app_update/app_update.h"
#include "app/appearance/look_service.h"
#include "app/backup/backup_tasks.h"
#include "app/backup/weekly_backup.h"
#include "app/library_folders/folder_scanner.h"
#include "app/links/desktop_links.h"
#include "app/notify/deep_link.h"
#include "app/notify/notification_icon.h"
#include "app/pages/settings/download_folder.h"
#include "app/reader/store/page_load.h"
#include "app/routes/route_chain.h"
#include "app/routes/route_query.h"
#include "app/services/covers.h"
#include "app/services/cubari_sync.h"
#include "app/services/download_queue.h"
#include "app/services/tamsel_sync.h"
#include "app/settings/persisted.h"
#include "app/start/connectivity.h"
#include "app/start/library_stand_in.h"
#include "app/start/services.h"
#include "app/updates/update_checker.h"
#include "framework/app/app.h"
#include "framework/log/log.h"
#include "framework/platform/path_reveal.h"
#include "src/archives/local_series.h"
#include "src/storage/database.h"
#include "src/storage/location.h"
#include "ui-library/components/dashboard/storage.h"
#include "ui-library/components/files/dialog.h"
#include "ui-library/components/image_loader.h"
#include "ui-library/router/location.h"
#include "ui-library/router/search_params.h"
#include "ui-library/use/bus.h"
#include "ui-library/use/instance.h"
#include "ui-library/use/links.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::start {
namespace {

constexpr std::string_view kTarget = "velpra::ui::launch";

// The database's place among the globals: installed before every other one, so dropped after
// them all at quit, when the background work queued before quitting has ended and what their
// services still had to write has gone in. Closing then waits for a write under way, closes
// every connection and empties the log into the file.
class DatabaseClosedAtQuit {
 public:
  explicit DatabaseClosedAtQuit(std::shared_ptr<storage::LibraryDatabase> database)
      : database_(std::move(database)) {}
  DatabaseClosedAtQuit(DatabaseClosedAtQuit&&) noexcept = default;
  DatabaseClosedAtQuit& operator=(DatabaseClosedAtQuit&&) noexcept = default;
  ~DatabaseClosedAtQuit() {
    if (!database_) return;
    if (auto closed = database_->close(); !closed) {
      fw::log::warn(kTarget, "the library database's log stays for the next start error={}",
                    storage::display(closed.error()));
    } else {
      fw::log::info(kTarget, "library database closed");
    }
  }

 private:
  std::shared_ptr<storage::LibraryDatabase> database_;
};

void set_settings_folder(fw::App& app, const LaunchContext& context) {
  if (context.settings_folder) vorl::use::set_storage_folder(app, *context.settings_folder);
}

void install_app_appearance(fw::App& app, const LaunchContext&) {
  appearance::install_appearance(app);
}

// After the theme, which the first dashboard render reads, and before the services.
void install_dashboard_layout_store(fw::App& app, const LaunchContext&) {
  vorl::components::install_dashboard_storage(app, vorl::components::dashboard_storage_path(app));
}

// Covers and pages of the library's grids keep more decoded pictures than the library's default.
void install_image_budgets(fw::App& app, const LaunchContext&) {
  vorl::components::install_image_cache_limits(
      app, {.decoded_budget = 64ull << 20, .encoded_budget = 8ull << 20});
}

// A start from a link into the reader of a local series: the page's extraction and load begin
// now, beside the window's start-up, and the reader finds them done or under way. The link read
// is the one the window's router opens: the last that names a page.
void begin_linked_local_page(fw::App& app) {
  const auto* services = app.try_global<Services>();
  if (!services) return;
  // The arguments' links, as the launch hands them to the router (which gets them later).
  const std::vector<std::string> urls = vorl::use::links_among(vorl::use::process_arguments());
  for (auto url = urls.rbegin(); url != urls.rend(); ++url) {
    auto location = notify::parse_app_deep_link(*url);
    if (!location) location = vorl::router::location_from_scheme_url(*url, "velpra");
    if (!location) continue;
    const Route route = route_from_path(location->path);
    if (std::holds_alternative<Route::Unmatched>(route)) continue;
    if (!std::holds_alternative<Route::Reader>(route)) return;
    const ReaderQuery query = parse_reader_query(vorl::router::parse_search_params(location->query));
    if (query.source != archives::kLocalSourceId || query.manga.empty() || query.chapter.empty())
      return;
    const auto reader = settings::reader_settings_setting(app).get_untracked(app);
    // The reader's own load options in a window wider than high.
    const reader::PageLoadOptions options{
        .trim = reader.trim_margins,
        .edges = reader.mode == velpra::settings::ReaderMode::Paged &&
                 reader.spread == velpra::settings::SpreadMode::Auto};
    reader::begin_local_page_head_start(*services, query.manga, query.chapter, query.page, options);
    return;
  }
}

void install_app_services(fw::App& app, const LaunchContext& context) {
  install_services(app, context.database, context.data_folder, program_source_stack(app));
  app.update_global<Services>([](Services& services, fw::App&) {
    services.portable_folder = storage::portable_data_folder();
  });
  // The welcome flag's first reading asks the database whether the library is empty. Settled
  // here, while nothing else holds the database: on the first frame it waited for the library's
  // own reading, for as long as that takes.
  static_cast<void>(ui::settings::persisted_welcome_done(app));
  // As soon as the services are in, well before the window's first frame.
  begin_linked_local_page(app);
}

void install_app_covers(fw::App& app, const LaunchContext&) { services::install_covers(app); }

void install_app_download_queue(fw::App& app, const LaunchContext&) {
  services::install_download_queue(app);
}

void install_app_cubari_sync(fw::App& app, const LaunchContext&) {
  services::install_cubari_sync(app, true);
}

void install_app_tamsel_sync(fw::App& app, const LaunchContext&) {
  services::install_tamsel_sync(app, true);
}

void install_app_update_checker(fw::App& app, const LaunchContext&) {
  updates::install_update_checker(app, true);
}

void install_app_self_update(fw::App& app, const LaunchContext&) {
  app_update::install_app_update(app, true, app_update::program_app_update_back_end(app));
}

void install_app_download_folder(fw::App& app, const LaunchContext&) {
  pages::settings::apply_download_folder(app);
}

void install_app_backups(fw::App& app, const LaunchContext& context) {
  backup::remove_interrupted_backup_work(context.data_folder);
  backup::start_weekly_backups(app);
}

void install_app_connectivity(fw::App& app, const LaunchContext&) { install_connectivity(app); }

void install_notification_icon(fw::App& app, const LaunchContext& context) {
  notify::spawn_notification_registration(context.data_folder, app);
}

// The installers of services that are not built yet stay empty until their work lands.
constexpr std::array<InstallStep, 16> kSteps{{
    {"settings folder", &set_settings_folder},
    {"appearance", &install_app_appearance},
    {"dashboard layout store", &install_dashboard_layout_store},
    {"image cache budgets", &install_image_budgets},
    {"services", &install_app_services},
    {"download folder", &install_app_download_folder},
    {"covers", &install_app_covers},
    {"download queue", &install_app_download_queue},
    {"cubari sync", &install_app_cubari_sync},
    {"list-server sync", &install_app_tamsel_sync},
    {"update checker", &install_app_update_checker},
    {"app update", &install_app_self_update},
    {"backups", &install_app_backups},
    {"connectivity", &install_app_connectivity},
    {"notification registration", &install_notification_icon},
    {"folder scanner", &library_folders::install_folder_scanner_step},
}};

std::optional<std::filesystem::path> run_folder() {
  const char* tmp = std::getenv("TMPDIR");  // NOLINT(concurrency-mt-unsafe): start-up only
  std::filesystem::path base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  std::string pattern = (base / "velpra-run-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;  // made with mode 0700
  return std::filesystem::path(pattern);
}

}  // namespace

std::optional<DataFolder> choose_data_folder() {
  return choose_data_folder(storage::data_folder());
}

std::optional<DataFolder> choose_data_folder(std::optional<std::filesystem::path> data_folder) {
  if (data_folder) return DataFolder{.path = std::move(*data_folder)};
  auto folder = run_folder();
  if (!folder) {
    fw::log::error(kTarget, "no folder for this run's files");
    return std::nullopt;
  }
  fw::log::warn(kTarget,
                "no home folder: nothing of this run is kept (its files are in {} until it ends)",
                folder->string());
  return DataFolder{.path = *folder, .temporary = true};
}

std::optional<std::filesystem::path> settings_folder_override() {
  const auto& portable = storage::portable_data_folder();
  if (!portable) return std::nullopt;
  return *portable / "settings";
}

std::span<const InstallStep> app_install_steps() { return kSteps; }

void install_app_globals(fw::App& app, const LaunchContext& context,
                         std::span<const InstallStep> steps) {
  for (const auto& step : steps) {
    if (step.install == nullptr) continue;
    const auto began = std::chrono::steady_clock::now();
    step.install(app, context);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - began);
    fw::log::debug(kTarget, "install step \"{}\" took {:.1f} ms", step.name,
                   static_cast<double>(took.count()) / 1000.0);
  }
}

void on_app_launch(fw::App& app) {
  auto opened = storage::open_database_or_memory();
  if (opened.fallback_reason)
    fw::log::error(kTarget, "{} error={}", storage::kMemoryFallbackMessage,
                   storage::display(*opened.fallback_reason));
  close_database_at_quit(app, opened.database);
  if (opened.fallback_reason)
    set_library_stand_in(
        app, LibraryStandIn{.file = opened.file,
                            .error = storage::display(*opened.fallback_reason),
                            .locked = storage::is_locked_elsewhere(*opened.fallback_reason)});
  const auto folder = choose_data_folder();
  LaunchContext context{.database = opened.database,
                        .data_folder = folder ? folder->path : std::filesystem::path(),
                        .settings_folder = settings_folder_override()};
  if (folder) remove_at_quit(app, *folder);
  links::install_url_opener(app);
  fw::set_path_revealer(app, [](const std::filesystem::path& path) {
    return fw::platform::reveal_path_on_desktop(path);
  });
  // File inputs and the settings' folder buttons ask through the file dialogs.
  vorl::components::install_file_dialogs(app);
  log_second_starts(app);
  install_app_globals(app, context);
}

void log_second_starts(fw::App& app) {
  vorl::use::subscribe<vorl::use::SecondInstance>(
      [](const auto&, const vorl::use::SecondInstance& start, fw::App&) {
        fw::log::info(kTarget, "a second start handed over {} arguments", start.args.size());
      },
      app)
      .detach();
}

void close_database_at_quit(fw::App& app, std::shared_ptr<storage::LibraryDatabase> database) {
  app.set_global(DatabaseClosedAtQuit(std::move(database)));
}

void remove_at_quit(fw::App& app, const DataFolder& folder) {
  if (!folder.temporary) return;
  app.on_app_quit([path = folder.path](fw::App&) -> fw::Task<void> {
       std::error_code ignored;
       std::filesystem::remove_all(path, ignored);
       co_return;
     })
      .detach();
}

}  // namespace velpra::ui::start
