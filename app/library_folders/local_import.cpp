/*
 * Turns picked paths into library series and reports what became of them. A pick travels from the
 * picker through await_local_pick and spawn_local_import to run_local_import, which runs
 * import_local_path for each path on the background executor and hands the outcomes to
 * finish_local_import inside an app update. A path that fails becomes an outcome of its own, so
 * the paths after it are still tried. The router is held weakly all the way, so a running import
 * does not keep it alive.
 */
#include "app/library_folders/local_import.h"

#include <functional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/data/observed_queries.h"
#include "app/library_folders/folder_scanner.h"
#include "app/routes/route_query.h"
#include "app/save/pick_paths.h"
#include "app/start/services.h"
#include "base/text/utf8.h"
#include "src/archives/local_library.h"
#include "src/archives/local_series.h"
#include "src/records/time.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::library_folders {
namespace {

namespace vc = vorl::components;

std::string picked_item_name(const std::filesystem::path& path) {
  // A folder written with a separator at the end is still named by its last part.
  auto name = path.filename();
  // For "/a/Comics/" filename() is empty and parent_path() is "/a/Comics", which gives "Comics".
  // The root "/" has no relative part, so it stays empty here and is shown as the whole path
  // below.
  if (name.empty() && path.has_relative_path()) name = path.parent_path().filename();
  if (name.empty()) return text::to_valid_utf8(path.native());
  return text::to_valid_utf8(name.native());
}

void finish_local_import(const std::vector<ImportOutcome>& outcomes,
                         const std::weak_ptr<vorl::router::RouterState>& router, fw::App& app) {
  // Done before any report and whatever the outcomes, so the navigation below starts after the
  // queries are invalidated.
  data::invalidate_db_queries(app);
  std::vector<std::string> added;
  std::vector<std::string> failed;
  for (const ImportOutcome& outcome : outcomes) {
    if (const auto* series = std::get_if<Added>(&outcome)) added.push_back(series->id);
    else failed.push_back(std::get<ImportFailed>(outcome).message);
  }
  // Failures and successes are reported independently: with one path added and two failed, the
  // error toast appears and the added series still opens.
  if (!failed.empty()) {
    auto toast = vc::toast_titled_owned(
        "", fmt::format("{} couldn't be added", series_count_text(failed.size())));
    toast = vc::toast_with_description_owned(std::move(toast), failed.front());
    toast.icon = "i-lucide-circle-alert";
    toast.color = vorl::theme::ColorRole::Error;
    vc::add_toast(std::move(toast), app);
  }
  if (added.size() == 1) {
    // When the router is gone there is nothing to navigate; the series is already saved by then.
    if (auto shown = router.lock()) {
      shown->navigate(series_route_path(archives::kLocalSourceId, added.front()),
                      vorl::router::HistoryMode::push(), app);
    }
  } else if (added.size() > 1) {
    auto toast =
        vc::toast_titled_owned("", fmt::format("Added {}", series_count_text(added.size())));
    toast.icon = "i-lucide-folder-check";
    toast.color = vorl::theme::ColorRole::Success;
    vc::add_toast(std::move(toast), app);
  }
}

fw::Task<void> run_local_import(fw::AsyncApp cx, std::vector<std::filesystem::path> paths,
                                std::weak_ptr<vorl::router::RouterState> router,
                                start::Services services, std::function<fw::WallTime()> clock) {
  // The paths are copied, not moved, because the failure branch after the join still needs them
  // for its messages.
  auto importing = cx.background().spawn([paths, services, clock] {
    std::vector<ImportOutcome> outcomes;
    outcomes.reserve(paths.size());
    // Reads the clock at each call, so every series gets its own time. It refers to the task's own
    // copy of the clock and must not outlive this lambda.
    const std::function<std::int64_t()> now = [&] { return records::unix_seconds(clock()); };
    for (const auto& path : paths) {
      outcomes.push_back(import_local_path(*services.storage, services.local_folder, path, now));
    }
    return outcomes;
  });
  auto joined = co_await std::move(importing).join();
  std::vector<ImportOutcome> outcomes;
  if (joined) {
    outcomes = std::move(*joined);
  } else {
    // The outcomes are built inside the task, so none come back when it ends in an error; each
    // path is then reported with that same reason.
    const std::string why = fw::display(joined.error());
    for (const auto& path : paths)
      outcomes.emplace_back(ImportFailed{fmt::format("{}: {}", picked_item_name(path), why)});
  }
  static_cast<void>(cx.update([&](fw::App& app) { finish_local_import(outcomes, router, app); }));
}

fw::Task<void> await_local_pick(
    fw::AsyncApp cx, fw::Task<std::optional<std::vector<std::filesystem::path>>> picking,
    std::weak_ptr<vorl::router::RouterState> router) {
  auto picked = co_await std::move(picking);
  // No value means nothing was picked, and the import ends without a report.
  if (!picked) co_return;
  auto importing =
      cx.update([&](fw::App& app) { return spawn_local_import(std::move(*picked), router, app); });
  if (!importing) co_return;
  // The import task is kept and awaited here because spawn_local_import does not detach it; only
  // the outer task is detached, by pick_local_files.
  fw::Task<void> running = std::move(*importing);
  co_await std::move(running);
}

}  // namespace

ImportOutcome import_local_path(storage::LibraryDatabase& db,
                                const std::filesystem::path& covers_root,
                                const std::filesystem::path& path,
                                const std::function<std::int64_t()>& now) {
  // Taken from the path as picked, so a message names what the user chose even when it is a link
  // to something else.
  const std::string name = picked_item_name(path);
  const auto failed = [&](const std::string& why) {
    return ImportOutcome(ImportFailed{fmt::format("{}: {}", name, why)});
  };
  std::error_code error;
  // Resolves links and relative parts, and fails when the path does not exist. The error_code form
  // reports that as a value, not as an exception.
  const std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) return failed(error.message());
  // An archive that cannot be read is refused here, not found broken when it is opened.
  if (auto entries = archives::scan_local_path(canonical)) {
    if (auto bad = archives::first_unreadable_archive(*entries)) {
      const std::string why = archives::display(bad->error);
      // A picked archive is already named by the message's prefix. For a bad archive inside a
      // picked folder its own name is added, as in "Alpha: 2.cbz: reason". The comparison works on
      // the canonical path, which is also what was scanned.
      if (bad->entry.path == canonical) return failed(why);
      return failed(fmt::format("{}: {}", text::to_valid_utf8(bad->entry.path.filename().native()),
                                why));
    }
  }
  const archives::LocalSource source{archives::LocalSource::Series{canonical}};
  // The database is first touched by the save further down, so a path refused up to here leaves no
  // rows.
  auto manifest = archives::read_local_source(source, covers_root);
  if (!manifest) return failed(archives::display(manifest.error()));
  // Stamped when the item was read, just before its rows are written.
  if (auto saved = archives::save_local_series(db, source, *manifest, now()); !saved) {
    return failed(storage::display(saved.error()));
  }
  return Added{manifest->manga.id.text};
}

fw::Task<void> spawn_local_import(std::vector<std::filesystem::path> paths,
                                  std::weak_ptr<vorl::router::RouterState> router, fw::App& app) {
  // The services and clock are collected now, on the caller's thread; the coroutine keeps these
  // and an async handle, not the app reference.
  return app.foreground().spawn(run_local_import(app.to_async(), std::move(paths),
                                                 std::move(router), start::app_services(app),
                                                 app.wall_clock()));
}

void pick_local_files(bool folders, fw::Window& window,
                      std::weak_ptr<vorl::router::RouterState> router, fw::App& app) {
  vc::FileBrowserOptions options;
  options.files = !folders;
  options.directories = folders;
  options.multiple = true;
  options.confirm_label = "Add to the library";
  options.preview = true;
  auto picking = save::pick_paths(std::move(options), window, app);
  app.foreground()
      .spawn(await_local_pick(app.to_async(), std::move(picking), std::move(router)))
      .detach();
}

}  // namespace velpra::ui::library_folders
