#include "app/pages/settings/settings.h"

#include <expected>
#include <string>
#include <utility>

#include "app/data/observed_queries.h"
#include "app/data/writes.h"
#include "app/pages/placeholder.h"
#include "app/services/list_server_connect.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "base/text/white_space.h"
#include "framework/log/log.h"
#include "src/storage/devices.h"

namespace velpra::ui::pages::settings {
namespace {

constexpr std::string_view kTarget = "velpra::ui::pages::settings";

using vorl::components::InputState;

fw::Entity<InputState> filled_input(fw::App& app, std::string_view placeholder, std::string text) {
  auto input = vorl::components::new_input_state(app, placeholder);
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
    fw::log::warn(kTarget, "{} error={}", kRenameFailed, storage::display(outcome.stored.error()));
    return;
  }
  if (outcome.name_now) {
    vorl::components::update_input_text(page.device_name_input, app, *outcome.name_now);
  }
  data::invalidate_db_queries(app);
  data::notify_sync_service(app, data::SyncService::Cubari);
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

}  // namespace

fw::AnyElement Settings::render(fw::Window& window, fw::Context<Settings>& cx) {
  return PlaceholderPage{"Settings"}.render(window, cx.app());
}

fw::Entity<Settings> new_settings_page(const RouteContext&, fw::App& app) {
  auto slot = app.reserve_entity<Settings>();
  auto cubari = filled_input(app, kCubariAddressPlaceholder,
                             ui::settings::persisted_cubari_address(app).get_untracked(app));
  auto list_server = filled_input(app, kListServerPlaceholder,
                                  ui::settings::persisted_tamsel(app).get_untracked(app).address);
  auto token = vorl::components::new_input_state(app, kTokenPlaceholder);
  const start::Services services = start::app_services(app);
  auto identity = storage::get_device_id(*services.storage);
  auto device = filled_input(app, kDeviceNamePlaceholder, identity ? identity->name : "");
  auto downloads = DownloadsResults::observe(data::downloads_query(app), app);
  return app.insert_entity(std::move(slot), Settings{std::move(cubari),
                                                     std::move(list_server),
                                                     std::move(token),
                                                     std::move(device),
                                                     std::move(downloads),
                                                     std::nullopt,
                                                     {}});
}

fw::AnyView settings_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_settings_page(route, app));
}

void connect_tamsel_action(Settings& page, fw::App& app) {
  std::string address = trimmed_text(page.list_server_address_input, app);
  std::string token = *page.token_input.read(app).text;
  page.token_input.update(app, [](InputState& input, fw::Context<InputState>& cx) {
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

void rename_device_action(Settings& page, fw::Context<Settings>& cx) {
  std::string name = trimmed_text(page.device_name_input, cx.app());
  page.pending = cx.app().foreground().spawn(run_rename(cx.weak_entity(), cx.app().to_async(),
                                                        start::app_services(cx.app()).storage,
                                                        std::move(name)));
}

}  // namespace velpra::ui::pages::settings
