/*
 * Draws the two sync sections of the settings page, one for Cubari and one for the list server. A
 * render takes one copy of the service's status and derives the buttons, the locked fields, the
 * status line and its colour from it, so they agree with each other. Clicks go to the services or
 * to actions on the page, and the typed text lives in the page's InputState entities, so the
 * sections keep no state of their own. The device-name row belongs to the Cubari section but is
 * drawn whatever the state of the connection.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/pages/settings/section_parts.h"
#include "app/pages/settings/sections.h"
#include "app/pages/settings/texts.h"
#include "app/services/cubari_sync.h"
#include "app/services/tamsel_sync.h"
#include "app/settings/persisted.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "src/records/time.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/select/select.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::settings {
namespace {

using services::CubariActivity;
using services::TamselActivity;

// Both sections measure ages from this clock, in whole seconds.
std::int64_t settings_now(fw::App& app) { return records::unix_seconds(app.wall_now()); }

// Caps the unsigned time before the cast, which would otherwise turn a huge value negative: 2^63
// becomes INT64_MAX, while 1700000000 passes unchanged.
std::int64_t stored_time(std::uint64_t at) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(at, INT64_MAX));
}

// What is going on now wins over what happened before: only Idle gets past the switch. After it, a
// finished run is reported first, then a missing account brings the introduction, and "Connected."
// is left for an account with no finished run yet.
std::string cubari_status_text(const services::CubariStatus& status, std::int64_t now) {
  switch (status.state.activity) {
    case CubariActivity::SigningIn:
      return "Allow Velpra to use its own and Cubari's data on the page that opened in your "
             "browser\u2026";
    case CubariActivity::Syncing:
      return "Syncing\u2026";
    case CubariActivity::Failed:
      // The service words its own failures, and the text is shown unchanged.
      return status.state.text;
    case CubariActivity::Expired:
      return "The provider no longer accepts Velpra's access. Connect again to keep syncing.";
    case CubariActivity::Idle:
      break;
  }
  if (status.last) {
    const std::string age = format_settings_age(stored_time(status.last->at), now);
    // Both counts have to be 0 for the short form. With 0 updated and 2 sent, the long form is
    // used and reads "0 series updated here, 2 series sent to your storage."
    if (status.last->updated_here == 0 && status.last->sent == 0)
      return fmt::format("In sync, {}.", age);
    return fmt::format("Synced {}: {} series updated here, {} series sent to your storage.", age,
                       status.last->updated_here, status.last->sent);
  }
  if (!status.account)
    return "Your library, shelves, history, places, bookmarks and reading time stay the same on "
           "every device you connect, and read chapters the same as on Cubari: Velpra syncs when "
           "it starts, every few minutes, and shortly after you read.";
  return "Connected.";
}

// Goes through the states in the same order as cubari_status_text, so a new activity needs a
// sentence there and a colour here. When idle, an account or a finished run is enough for the
// success colour; the muted one goes with the introduction.
fw::Hsla cubari_status_colour(const services::CubariStatus& status,
                              const vorl::theme::ResolvedTheme& theme) {
  switch (status.state.activity) {
    case CubariActivity::Failed:
      return theme.error;
    case CubariActivity::Expired:
      return theme.warning;
    case CubariActivity::SigningIn:
    case CubariActivity::Syncing:
      return theme.text_muted;
    case CubariActivity::Idle:
      break;
  }
  return status.last || status.account ? theme.success : theme.text_muted;
}

// One step milder than the Cubari colours: a failure is a warning here and an expired link only
// information.
fw::Hsla tamsel_status_colour(const services::TamselStatus& status,
                              const velpra::settings::TamselPrefs& prefs,
                              const vorl::theme::ResolvedTheme& theme) {
  switch (status.state.activity) {
    case TamselActivity::Connecting:
    case TamselActivity::Syncing:
      return theme.text_muted;
    case TamselActivity::Failed:
      return theme.warning;
    case TamselActivity::Expired:
      return theme.info;
    case TamselActivity::Idle:
      break;
  }
  // none_of is true for an empty range, so a link without any lists gets this colour too, as does
  // one whose lists all fail to qualify.
  if (status.linked &&
      std::none_of(status.lists.begin(), status.lists.end(), services::tamsel_list_qualifies))
    return theme.info;
  static_cast<void>(prefs);
  if (!status.linked && !status.last) return theme.text_muted;
  return theme.text_body;
}

// Shared by the address, token and device-name fields. The text is held by `state`, which the page
// owns, so it survives a new render. The label is passed on as the accessible name; the caller has
// to supply any visible text itself.
fw::AnyElement text_field(std::string id, const fw::Entity<vorl::components::InputState>& state,
                          std::string label, std::string icon, bool disabled, bool masked,
                          fw::Window& window, fw::App& app) {
  auto input = vorl::components::new_input(fw::ElementId(std::move(id)), state)
                   .with_aria_label(std::move(label))
                   .with_leading_icon(std::move(icon))
                   .with_input_type(masked ? vorl::components::InputType::password
                                           : vorl::components::InputType::text);
  input.disabled = disabled;
  input.full_width = true;
  return std::move(input).render(window, app);
}

}  // namespace

fw::AnyElement render_settings_sync(Settings& page, fw::Window& window, fw::Context<Settings>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const services::CubariStatus status = services::cubari_sync_state(app).get(app);
  const auto activity = status.state.activity;
  const bool busy = activity == CubariActivity::SigningIn || activity == CubariActivity::Syncing;
  const bool revoked = activity == CubariActivity::Expired;
  // The handle through which the buttons reach the page when clicked; the `page` reference is good
  // only for this render.
  const auto weak = page.self;

  // Collected first and rendered later, behind the address field, because the set depends on the
  // state. Signing in gives Cancel alone, no account gives Connect, an expired one gives Connect
  // and Disconnect, and a working one gives Sync now and Disconnect.
  std::vector<vorl::components::Button> buttons;
  // Tested before the account, because "Connect again" can start a sign-in while an account is
  // still present, and Cancel is then the only button wanted.
  if (activity == CubariActivity::SigningIn) {
    buttons.push_back(page_button(neutral_button("cubari-cancel", "Cancel"), weak,
                                  [](Settings&, fw::Context<Settings>& c) {
                                    services::cubari_sync_cancel_sign_in(c.app());
                                  }));
  } else if (!status.account || revoked) {
    buttons.push_back(page_button(
        vorl::components::new_button("cubari-connect", "Connect").with_icon("i-lucide-link"), weak,
        [](Settings& s, fw::Context<Settings>& c) { connect_cubari_sync(s, c.app()); }));
    // An expired account is still there to be removed; without an account there is nothing to
    // disconnect.
    if (status.account)
      buttons.push_back(page_button(
          neutral_button("cubari-disconnect", "Disconnect"), weak,
          [](Settings&, fw::Context<Settings>& c) { services::cubari_sync_disconnect(c.app()); }));
  } else {
    // The account works but lacks access to the app's own data. The button runs the same action as
    // a first connect and comes in addition to the usual two.
    if (status.own_data == services::OwnDataAccess::Missing)
      buttons.push_back(page_button(
          neutral_button("cubari-reconnect", "Connect again").with_icon("i-lucide-link"), weak,
          [](Settings& s, fw::Context<Settings>& c) { connect_cubari_sync(s, c.app()); }));
    buttons.push_back(page_button(vorl::components::new_button("cubari-sync", "Sync now")
                                      .with_icon("i-lucide-refresh-cw")
                                      .with_loading(activity == CubariActivity::Syncing),
                                  weak, [](Settings&, fw::Context<Settings>& c) {
                                    services::cubari_sync_now(c.app());
                                  }));
    buttons.push_back(page_button(
        neutral_button("cubari-disconnect", "Disconnect"), weak,
        [](Settings&, fw::Context<Settings>& c) { services::cubari_sync_disconnect(c.app()); }));
  }
  // The address can be edited only while Connect is offered. No account and Idle gives true, no
  // account and SigningIn gives false, an account and Idle gives false, and an account and Expired
  // gives true again.
  const bool address_enabled = !busy && (!status.account || revoked);
  // As in CSS, a flex item does not shrink below its content by default; min_w(0) lifts that, so
  // in a narrow row the field gives way and the buttons keep their room.
  auto address_row = fw::div()
                         .flex()
                         .items_center()
                         .gap(fw::rems(0.5f))
                         .child(fw::div().flex_1().min_w(fw::px(0)).child(text_field(
                             "cubari-address", page.address_input, "remoteStorage address",
                             "i-lucide-at-sign", !address_enabled, false, window, app)));
  for (auto& button : buttons) address_row.child(std::move(button).render(window, app));

  auto column = fw::div()
                    .flex()
                    .flex_col()
                    .gap(fw::rems(0.5f))
                    .max_w(fw::px(640))
                    .w_full()
                    .child(std::move(address_row))
                    .child(small_line("cubari-status", cubari_status_text(status, settings_now(app)),
                                      cubari_status_colour(status, theme)));
  // Nothing is said while the access is Unchecked. Granted points at the name field below, and any
  // other value asks the user to connect again.
  if (status.account && status.own_data != services::OwnDataAccess::Unchecked) {
    column.child(small_line(
        "device-sync-status",
        status.own_data == services::OwnDataAccess::Granted
            ? "Your other devices see this one by the name below."
            : "Connect again to sync your library and stats between your devices too: the "
              "provider then asks for access to Velpra's own data as well.",
        theme.text_muted));
  }
  // Offered with or without an account, since a rename is stored on this device and needs no
  // connection.
  auto rename = page_button(neutral_button("device-rename", "Rename"), weak,
                            [](Settings& s, fw::Context<Settings>& c) { rename_device_action(s, c); });
  // "Rename" alone does not say what is renamed when the button is read out apart from its row.
  rename.accessible_label = "Rename this device";
  column.child(fw::div()
                   .flex()
                   .items_center()
                   .gap(fw::rems(0.5f))
                   .child(fw::div().flex_1().min_w(fw::px(0)).child(
                       text_field("device-name", page.device_name_input, "This device's name",
                                  "i-lucide-monitor-smartphone", false, false, window, app)))
                   .child(std::move(rename).render(window, app)));
  return fw::AnyElement(std::move(column));
}

// Switches between two layouts: a list picker with sync controls for a usable link, and the
// address and token form for everything else. The status line closes both.
fw::AnyElement render_settings_tamsel(Settings& page, fw::Window& window,
                                      fw::Context<Settings>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const services::TamselStatus status = services::tamsel_sync_state(app).get(app);
  const velpra::settings::TamselPrefs prefs = ui::settings::persisted_tamsel_prefs(app).get(app);
  const auto activity = status.state.activity;
  const bool busy = activity == TamselActivity::Connecting || activity == TamselActivity::Syncing;
  // The picker needs a link that has not expired and at least one list. A link with three lists
  // that has expired therefore falls back to the form, where the user can connect again.
  const bool linked_layout =
      status.linked && activity != TamselActivity::Expired && !status.lists.empty();
  const auto weak = page.self;

  auto column = fw::div().flex().flex_col().gap(fw::rems(0.75f)).max_w(fw::px(640)).w_full();
  // A lambda because the button sits in a different place in each layout and is not always drawn.
  // It captures this render's locals by reference, so it may only be called before the function
  // returns.
  auto disconnect = [&] {
    return vorl::components::button_on_click(neutral_button("tamsel-disconnect", "Disconnect")
                                                 .with_tooltip("Disconnect from Tamsel"),
                                             [](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                                               services::disconnect_tamsel(a);
                                             })
        .render(window, app);
  };
  if (linked_layout) {
    std::vector<vorl::components::ListboxItem> items;
    // The ids become strings here, and the saved choice below is converted in the same way. The
    // two have to stay alike for the selection to match: list 42 is "42" in both.
    for (const auto& list : status.lists) {
      vorl::components::ListboxItem item(std::to_string(list.id), list.name);
      // A list that does not qualify stays visible but cannot be picked.
      item.disabled = !services::tamsel_list_qualifies(list);
      items.push_back(std::move(item));
    }
    auto props = vorl::components::select_props("tamsel-list");
    props.items = {std::move(items)};
    // With no list saved the selection is set to empty, which leaves room for the placeholder.
    if (prefs.list) props.value = vorl::components::SelectValues{std::to_string(*prefs.list)};
    else props.value = vorl::components::SelectValues{};
    props.placeholder = "Choose a list";
    props.label = "Tamsel list";
    props.leading_icon = "i-lucide-list";
    props.full_width = true;
    props.on_change = std::make_shared<const vorl::components::SelectChange>(
        [](const vorl::components::SelectValues& values, fw::Window&, fw::App& a) {
          // front() on an empty selection would be undefined behaviour, so clearing the picker
          // leaves the saved list as it is.
          if (!values.empty()) services::choose_tamsel_list(a, values.front());
        });
    column.child(vorl::components::render_select(std::move(props), window, app));
    // Disabled until a list has been chosen. `busy` covers connecting as well as syncing, so
    // either shows as loading.
    auto push = vorl::components::button_on_click(
        vorl::components::new_button("tamsel-push", "Sync now")
            .with_icon("i-lucide-refresh-cw")
            .with_tooltip("Sync Tamsel now")
            .with_loading(busy)
            .with_disabled(!prefs.list),
        [](const fw::ClickEvent&, fw::Window&, fw::App& a) { services::sync_tamsel_now(a); });
    column.child(fw::div()
                     .flex()
                     .flex_wrap()
                     .gap(fw::rems(0.5f))
                     .child(std::move(push).render(window, app))
                     .child(disconnect()));
    // On corresponds to an add_since of 0, and any other value shows as off. The handler passes on
    // only the new position and leaves it to the service to work out the value to store.
    column.child(vorl::components::Switch{.id = "tamsel-add-earlier"}
                     .with_label("Also add series read before connecting")
                     .with_description("Series already on the list are updated either way. Off, "
                                       "the others are added when you read one of their chapters "
                                       "or add them to the library.")
                     .with_checked(prefs.add_since == 0)
                     .with_on_change([](bool on, fw::Window&, fw::App& a) {
                       services::set_tamsel_add_earlier(a, on);
                     })
                     .render(window, app));
  } else {
    // Both fields are locked while a connect or a sync is running.
    column.child(text_field("tamsel-address", page.tamsel_address_input, "Tamsel address",
                            "i-lucide-globe", busy, false, window, app));
    column.child(text_field("tamsel-token", page.tamsel_token_input, "Tamsel API token",
                            "i-lucide-key-round", busy, true, window, app));
    // The action empties the token field even when the connect is refused, so another try needs
    // the token typed in again.
    auto connect = page_button(vorl::components::new_button("tamsel-connect", "Connect")
                                   .with_icon("i-lucide-link")
                                   .with_tooltip("Connect to Tamsel")
                                   .with_loading(busy),
                               weak, [](Settings& s, fw::Context<Settings>& c) {
                                 connect_tamsel_action(s, c.app());
                               });
    auto buttons = fw::div().flex().flex_wrap().gap(fw::rems(0.5f)).child(
        std::move(connect).render(window, app));
    // An expired link, or one without lists, also ends up in this layout and can be dropped here
    // without connecting first.
    if (status.linked) buttons.child(disconnect());
    column.child(std::move(buttons));
  }
  // Stays empty until a run has been reported, so tamsel_status_line has to cope with an empty
  // age.
  const std::string age =
      status.last ? format_settings_age(stored_time(status.last->at), settings_now(app))
                  : std::string();
  column.child(small_line("tamsel-status", services::tamsel_status_line(status, prefs, age),
                          tamsel_status_colour(status, prefs, theme)));
  return fw::AnyElement(std::move(column));
}

}  // namespace velpra::ui::pages::settings
