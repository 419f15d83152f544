/*
 * Turns something shared with the app into one outcome: an import, a page to open, an alert or
 * nothing. Files come before text, and text is parsed as a pasted link, which gives a route at
 * once, an error, or a chapter id that must be resolved first. Imports, navigation and lookups go
 * through the callbacks in `ShareWindow`, so the choice between them needs no router. A lookup
 * ends later, in a coroutine that uses the same `open` callback or the same alert.
 */
#include "app/notify/shares.h"

#include <utility>
#include <variant>

#include "app/library_folders/local_import.h"
#include "app/links/pasted_link.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "app/routes/route_query.h"
#include "src/archives/page_names.h"
#include "ui-library/components/toasts/store.h"

namespace velpra::ui::notify {
namespace {

constexpr std::string_view kShareAlertIcon = "i-lucide-circle-alert";

void show_share_alert(std::string_view title, std::string text, fw::App& app) {
  auto toast = vorl::components::toast_with_description_owned(
      vorl::components::toast_titled_owned("", std::string(title)), std::move(text));
  toast.color = vorl::theme::ColorRole::Error;
  toast.icon = std::string(kShareAlertIcon);
  vorl::components::add_toast(std::move(toast), app);
}

// Judged by the extension alone, whatever the file holds; a name without one is not an archive.
bool is_archive_path(const std::filesystem::path& file) {
  const auto extension = archives::lowercase_extension(file.string());
  return extension && (*extension == "cbz" || *extension == "zip");
}

}  // namespace

// The callbacks hold the router weakly, so a waiting share does not keep it alive, and `open` does
// nothing once it is gone.
ShareWindow router_share_window(std::weak_ptr<vorl::router::RouterState> router) {
  ShareWindow window;
  window.import_archives = [router](std::vector<std::filesystem::path> archives, fw::App& app) {
    library_folders::spawn_local_import(std::move(archives), router, app).detach();
  };
  window.open = [router](const vorl::router::Location& at, fw::App& app) {
    if (auto held = router.lock()) held->navigate(at, vorl::router::HistoryMode::push(), app);
  };
  window.resolve_chapter = [](std::string chapter_id, fw::App& app) {
    return links::resolve_link_route(start::app_services(app), std::move(chapter_id));
  };
  return window;
}

void handle_received_share(const vorl::use::ReceivedShare& share, const ShareWindow& window,
                           fw::App& app) {
  std::vector<std::filesystem::path> archives;
  for (const auto& file : share.files) {
    if (is_archive_path(file)) archives.push_back(file);
  }
  // One archive is enough: in a mixed share the other files and any link are dropped without an
  // alert.
  if (!archives.empty()) {
    window.import_archives(std::move(archives), app);
    return;
  }
  // Reached when none of the files is an archive; a link sent along with them is not tried.
  if (!share.files.empty()) {
    show_share_alert(kArchivesOnlyTitle, std::string(kArchivesOnlyText), app);
    return;
  }
  // The address wins when both are present, and if it fails to parse, `text` is not tried in its
  // place.
  const auto& text = share.url ? share.url : share.text;
  if (!text) return;
  const bool adult = settings::persisted_adult_content(app).get_untracked(app);
  auto link = links::parse_pasted_link(*text, adult);
  if (auto* error = std::get_if<links::PastedLinkError>(&link)) {
    show_shared_link_error(std::move(error->message), app);
  } else if (auto* series = std::get_if<links::PastedSeries>(&link)) {
    window.open(series_route_path(series->source, series->series), app);
  } else if (auto* chapter = std::get_if<links::PastedChapter>(&link)) {
    window.open(reader_route_path(chapter->source, chapter->series, chapter->chapter,
                                  chapter->page),
                app);
  } else {
    // `std::get` throws for any other alternative, so a new kind of pasted link needs its own
    // branch above.
    auto& lookup = std::get<links::PastedMangaDexChapter>(link);
    auto resolving = window.resolve_chapter(std::move(lookup.chapter_id), app);
    app.to_async()
        .foreground()
        .spawn(open_shared_chapter_link(app.to_async(), window, std::move(resolving)))
        .detach();
  }
}

// Parameters are taken by value because the coroutine resumes after `handle_received_share` has
// returned, when a reference to its `window` could dangle.
fw::Task<void> open_shared_chapter_link(fw::AsyncApp cx, ShareWindow window,
                                        fw::Task<links::LinkRoute> resolving) {
  auto route = co_await std::move(resolving);
  // An app already released (the program is quitting) has no window to open it in.
  static_cast<void>(cx.update([&](fw::App& app) {
    if (route) {
      window.open(*route, app);
    } else {
      show_shared_link_error(std::move(route.error()), app);
    }
  }));
}

// Serves both the immediate parse failure and the later lookup failure, so the two look alike to
// the user.
void show_shared_link_error(std::string message, fw::App& app) {
  show_share_alert(kSharedLinkErrorTitle, std::move(message), app);
}

}  // namespace velpra::ui::notify
