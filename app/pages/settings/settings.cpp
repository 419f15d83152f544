#include "app/pages/settings/settings.h"

#include <expected>
#include <string>
#include <utility>

#include "app/data/observed_queries.h"
#include "app/data/page_follow.h"
#include "app/data/writes.h"
#include "app/pages/settings/actions.h"
#include "app/services/cubari_sync.h"
#include "app/services/list_server_connect.h"
#include "app/settings/persisted.h"
#include "app/shell/page_navbar.h"
#include "app/start/services.h"
#include "app/widgets/sectioned_page.h"
#include "base/text/white_space.h"
#include "framework/element/div.h"
#include "framework/log/log.h"
#include "src/storage/devices.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/sectioned_scroll/page_parts.h"
#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::settings {
namespace {

constexpr std::string_view kTarget = "velpra::ui::pages::settings";

// A busy flag or the cache size redraws only the section that shows it.
static_assert(vorl::components::SlicedPage<Settings>);

using vorl::components::InputState;

// A field of the page, holding `text`.
fw::Entity<InputState> page_input(fw::App& app, std::string_view placeholder, std::string text = {}) {
  auto input = vorl::components::new_input_state_with_str(app, placeholder);
  if (!text.empty()) vorl::components::update_input_text(input, app, std::move(text));
  return input;
}

std::string trimmed_text(const fw::Entity<InputState>& input, fw::App& app) {
  return std::string(text::trim_white_space(*input.read(app).text));
}

struct RenameOutcome {
  std::expected<void, storage::StorageError> stored;
  std::optional<std::string> name_now;  // none when it could not be read back
};

RenameOutcome store_device_name(storage::LibraryDatabase& db, const std::string& name) {
  RenameOutcome outcome{storage::set_device_name(db, name), std::nullopt};
  if (!outcome.stored) return outcome;
  if (auto identity = storage::get_device_id(db)) outcome.name_now = std::move(identity->name);
  return outcome;
}

void finish_rename(Settings& page, const RenameOutcome& outcome, fw::App& app) {
  if (!outcome.stored) {
    // The field keeps what was typed; the toast says why the name did not change.
    report_failure(app, kRenameFailed, std::string(kRenameFailedTitle),
                   storage::display(outcome.stored.error()));
    return;
  }
  if (outcome.name_now) {
    vorl::components::update_input_text(page.device_name_input, app, *outcome.name_now);
  }
  data::invalidate_db_queries(app);
  // Other devices learn the new name with the next pass, started now rather than after the
  // change notice's wait.
  services::cubari_sync_now(app);
}

// The write runs off the UI thread; the page takes its outcome when it is still there.
fw::Task<void> run_rename(fw::WeakEntity<Settings> page, fw::AsyncApp app,
                          std::shared_ptr<storage::LibraryDatabase> db, std::string name) {
  fw::Task<RenameOutcome> write = app.background().spawn(
      [db = std::move(db), name = std::move(name)] { return store_device_name(*db, name); });
  const RenameOutcome outcome = co_await std::move(write);
  static_cast<void>(page.update(app, [&](Settings& settings, fw::Context<Settings>& cx) {
    finish_rename(settings, outcome, cx.app());
  }));
}

// Runs `work` off the UI thread; `apply` takes its result on the page when it is still open.
template <class T, class Apply>
void load_into_page(const fw::WeakEntity<Settings>& page, fw::App& app, fw::Task<T> work,
                    Apply apply) {
  app.foreground()
      .spawn([](fw::WeakEntity<Settings> weak, fw::AsyncApp async, fw::Task<T> task,
                Apply take) -> fw::Task<void> {
        T found = co_await std::move(task);
        static_cast<void>(async.update([&](fw::App& a) {
          on_settings_page(weak, a,
                           [&](Settings& s, fw::Context<Settings>& cx) { take(s, found, cx); });
        }));
      }(page, app.to_async(), std::move(work), std::move(apply)))
      .detach();
}

// This device's name as the library holds it, filled in when the page is made (its first read
// stores a new id). A library that cannot be read leaves the field empty: the page opens all the
// same, and a rename says what went wrong if the library stays unreadable.
std::string stored_device_name(fw::App& app) {
  auto identity = storage::get_device_id(*start::app_services(app).storage);
  if (!identity) return {};
  return std::move(identity->name);
}

// The backups folder's listing, which does not wait on the disk while the page opens.
void load_page_state(const fw::WeakEntity<Settings>& page, fw::App& app) {
  load_into_page(page, app,
                 app.background().spawn([folder = backup::backups_folder(app)] {
                   return backup::list_backups(folder);
                 }),
                 [](Settings& s, std::vector<backup::BackupListing>& found,
                    fw::Context<Settings>&) { s.backups = std::move(found); });
}

}  // namespace

fw::AnyElement Settings::render(fw::Window& window, fw::Context<Settings>& cx) {
  auto header = widgets::page_header<Settings>(
      [](Settings&, std::optional<float>, fw::Window& w, fw::Context<Settings>& c) {
        return settings_navbar(w, c.app());
      });
  return widgets::render_page_frame("settings", cx.entity(), std::move(header), window, cx.app());
}

std::size_t Settings::part_count(std::optional<float>, fw::Context<Settings>&) const {
  return kShownSections.size();
}

fw::AnyElement Settings::render_part(std::size_t part, std::optional<float> width,
                                     fw::Window& window, fw::Context<Settings>& cx) {
  part = std::min(part, kShownSections.size() - 1);
  return render_settings_section(*this, kShownSections[part], width.has_value(), width.value_or(0),
                                 window, cx);
}

SectionSlice Settings::part_slice(std::size_t part) const {
  SectionSlice slice;
  switch (kShownSections[std::min(part, kShownSections.size() - 1)]) {
    case section::kStorage:
      slice.image_cache_size = image_cache_size;
      slice.clearing_cache = clearing_cache;
      break;
    case section::kDownloads:
      slice.moving_downloads = moving_downloads;
      break;
    case section::kBackup:
      slice.backing_up = backing_up;
      slice.restoring = restoring;
      break;
    default:
      break;
  }
  return slice;
}

fw::AnyElement settings_navbar(fw::Window& window, fw::App& app) {
  vorl::components::DashboardNavbar navbar("settings-navbar");
  navbar.title = "Settings";
  navbar.leading.push_back(shell::navbar_collapse_button(window, app));
  navbar.toggle_element = shell::navbar_menu_button(window, app);
  return std::move(navbar).render(window, app);
}

fw::Entity<Settings> new_settings_page(const RouteContext&, fw::App& app) {
  auto slot = app.reserve_entity<Settings>();
  auto cubari = page_input(app, kCubariAddressPlaceholder,
                           ui::settings::persisted_cubari_address(app).get_untracked(app));
  auto list_server =
      page_input(app, kListServerPlaceholder,
                 ui::settings::persisted_tamsel_prefs(app).get_untracked(app).address);
  auto token = page_input(app, kTokenPlaceholder);
  auto device = page_input(app, kDeviceNamePlaceholder, stored_device_name(app));
  auto downloads = DownloadsResults::create(app);
  data::observe_downloads_query(*downloads, data::downloads_query(app), app);
  Settings settings{std::move(cubari), std::move(list_server), std::move(token), std::move(device),
                    std::move(downloads), import::mangadex_client_form_state(app)};
  auto page = app.insert_entity(std::move(slot), std::move(settings));
  page.update(app, [](Settings& s, fw::Context<Settings>& cx) { s.self = cx.weak_entity(); });
  settings_page_task(page.downgrade(), app);
  load_page_state(page.downgrade(), app);
  return page;
}

fw::AnyView settings_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_settings_page(route, app));
}

void connect_tamsel_action(Settings& page, fw::App& app) {
  std::string address = trimmed_text(page.tamsel_address_input, app);
  std::string token = *page.tamsel_token_input.read(app).text;
  page.tamsel_token_input.update(app, [](InputState& input, fw::Context<InputState>& cx) {
    vorl::components::set_input_text(input, cx, vorl::components::shared_text({}));
    // Undo must not bring the token back.
    input.undo_stack.clear();
    input.redo_stack.clear();
  });
  auto connector = services::list_server_connector(app);
  if (!connector) {
    fw::log::warn(kTarget, "the list-server sync is not running");
    return;
  }
  connector->connect(std::move(address), std::move(token), app);
}

void connect_sync_account_from_field(const fw::Entity<InputState>& address_input, fw::App& app) {
  services::cubari_sign_in(app, trimmed_text(address_input, app));
}

void connect_cubari_sync(Settings& page, fw::App& app) {
  connect_sync_account_from_field(page.address_input, app);
}

void rename_device_action(Settings& page, fw::Context<Settings>& cx) {
  std::string name = trimmed_text(page.device_name_input, cx.app());
  page.pending = cx.app().foreground().spawn(run_rename(cx.weak_entity(), cx.app().to_async(),
                                                        start::app_services(cx.app()).storage,
                                                        std::move(name)));
}

}  // namespace velpra::ui::pages::settings
