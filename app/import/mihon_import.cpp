/*
 * Takes a Mihon backup from the file browser into the library and reports the outcome in a toast.
 * Control passes between threads: the pick is awaited on the foreground, reading and writing run
 * on the background executor, and a second foreground task awaits the result and reports it.
 * Failures of either stage travel as plain text in the result, so the reporting end needs to know
 * nothing about their types. The database is shared with the background work through a shared
 * pointer.
 */
#include "app/import/mihon_import.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "app/data/observed_queries.h"
#include "app/save/pick_paths.h"
#include "app/start/services.h"
#include "framework/app/app.h"
#include "src/records/time.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::import {
namespace {

using PickedBackup = std::optional<std::vector<std::filesystem::path>>;

std::string series_count(std::uint64_t n) {
  return n == 1 ? std::string("1 series") : fmt::format("{} series", n);
}

// The parameters are taken by value because a coroutine outlives its caller's statement;
// references could dangle after the first suspension. No value or an empty list ends it quietly,
// and only the first path is used.
fw::Task<void> await_backup_choice(fw::AsyncApp app, fw::Task<PickedBackup> picked) {
  const PickedBackup paths = co_await std::move(picked);
  if (!paths || paths->empty()) co_return;
  std::filesystem::path path = paths->front();
  static_cast<void>(app.update([&](fw::App& a) { start_mihon_import(std::move(path), a); }));
}

fw::Task<void> finish_when_done(fw::AsyncApp app, fw::Task<MihonImportResult> work) {
  const MihonImportResult result = co_await std::move(work);
  static_cast<void>(app.update([&](fw::App& a) { finish_mihon_import(result, a); }));
}

}  // namespace

void pick_mihon_backup(fw::Window& window, fw::App& app) {
  vorl::components::FileBrowserOptions options;
  options.files = true;
  options.confirm_label = "Import";
  options.preview = true;
  auto picked = save::pick_paths(std::move(options), window, app);
  app.foreground().spawn(await_backup_choice(app.to_async(), std::move(picked))).detach();
}

void start_mihon_import(std::filesystem::path path, fw::App& app) {
  // The closure takes its own shared pointer, so the database stays alive until the background
  // work is done, whatever happens to the services meanwhile.
  std::shared_ptr<storage::LibraryDatabase> db = start::app_services(app).storage;
  fw::Task<MihonImportResult> work = app.background().spawn(
      [path = std::move(path), db = std::move(db)]() -> MihonImportResult {
        return run_mihon_import(path, *db);
      });
  app.foreground().spawn(finish_when_done(app.to_async(), std::move(work))).detach();
}

MihonImportResult run_mihon_import(const std::filesystem::path& path, storage::LibraryDatabase& db,
                                   const imports::mihon::ImportOptions& options) {
  auto backup = imports::mihon::read_mihon_backup(path);
  if (!backup) return std::unexpected(imports::mihon::display(backup.error()));
  // A system clock set before 1970 would give a negative time; it becomes 0. The time is read
  // once, so the whole import shares it.
  const std::int64_t now = std::max<std::int64_t>(0, records::unix_now_seconds());
  auto summary = imports::mihon::import_mihon_backup(db, *backup, now, options);
  if (!summary) return std::unexpected(storage::display(summary.error()));
  return *std::move(summary);
}

// The series and chapter counts are always given, the other parts only when they aren't zero: an
// import that brought nothing reads "0 series added, 0 chapters read."
std::string mihon_import_description(const imports::mihon::MihonImportSummary& summary) {
  std::string text = series_count(summary.imported) + " added";
  if (summary.already_in_library > 0)
    text += fmt::format(" ({} already in the library)", summary.already_in_library);
  text += summary.chapters_read == 1 ? std::string(", 1 chapter read")
                                     : fmt::format(", {} chapters read", summary.chapters_read);
  if (summary.shelves_used == 1) text += ", 1 shelf";
  else if (summary.shelves_used > 1) text += fmt::format(", {} shelves", summary.shelves_used);
  text += ".";
  if (!summary.left_out.empty()) {
    std::string named;
    // Names at most three series to keep the toast short. With 5 left out, three are named and "
    // and 2 more" follows; with exactly 3 there is no such ending.
    const std::size_t shown = std::min<std::size_t>(summary.left_out.size(), 3);
    for (std::size_t i = 0; i < shown; ++i) {
      if (i > 0) named += ", ";
      named += fmt::format("{} ({})", summary.left_out[i].title, summary.left_out[i].source);
    }
    if (summary.left_out.size() > 3)
      named += fmt::format(" and {} more", summary.left_out.size() - 3);
    text += fmt::format(" Not on a source Velpra reads: {}.", named);
  }
  return text;
}

void finish_mihon_import(const MihonImportResult& result, fw::App& app) {
  // Views show what an import wrote before a failure as well.
  data::invalidate_db_queries(app);
  vorl::components::Toast toast;
  if (!result) {
    toast = vorl::components::toast_with_description_owned(
        vorl::components::toast_titled_owned("", "Couldn't import the backup"), result.error());
    toast.icon = "i-lucide-circle-alert";
    toast.color = vorl::theme::ColorRole::Error;
  } else {
    toast = vorl::components::toast_with_description_owned(
        vorl::components::toast_titled_owned("", "Mihon library imported"),
        mihon_import_description(*result));
    toast.icon = "i-lucide-library-big";
    toast.color = vorl::theme::ColorRole::Success;
  }
  vorl::components::add_toast(std::move(toast), app);
}

}  // namespace velpra::ui::import
