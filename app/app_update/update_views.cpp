/*
 * Turns the update service's state into words and elements: a status line, a dialog title and meta
 * line, a sidebar button, a settings card and the dialog. The drawing functions take a copy of the
 * state and choose texts, colours and buttons by its kind. Clicks go the other way, through
 * with_update or open_update_dialog into the AppUpdate entity. The last check time and the
 * automatic switch come from the persisted preferences, not from the service. In the settings
 * section a missing feed outranks the state: the text is fixed and the switch is disabled.
 */
#include "app/app_update/update_views.h"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>

#include "app/settings/persisted.h"
#include "app/shell/sidebar_open.h"
#include "base/text/white_space.h"
#include "base/version.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "src/records/time.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/feedback/alert.h"
#include "ui-library/components/feedback/progress.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/markdown/view.h"
#include "ui-library/components/overlay/modal.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/relative_time.h"

namespace velpra::ui::app_update {
namespace {

using fw::px;
using fw::rems;
using Kind = UpdateState::Kind;
using vorl::theme::ColorRole;
using vorl::theme::ColorVariant;

constexpr double kMebibyte = 1'048'576.0;

// A clock set before 1970 gives 0 instead of a negative time.
std::int64_t views_unix_now(fw::App& app) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(app.wall_now().time_since_epoch()).count();
  return std::max<std::int64_t>(seconds, 0);
}

// Divides by 1,048,576 and rounds to a whole number, so 10,485,760 bytes give "10" and less than
// half a mebibyte gives "0". Callers add the unit.
std::string megabytes(std::uint64_t bytes) {
  return fmt::format("{:.0f}", static_cast<double>(bytes) / kMebibyte);
}

// Scales the alpha the colour already has instead of replacing it: 0.5 faded by 0.12 ends at 0.06.
fw::Hsla faded(fw::Hsla colour, float alpha) {
  colour.a *= alpha;
  return colour;
}

// Runs `f` on the service inside an update of it (nothing when it is gone).
template <class F>
void with_update(fw::App& app, F f) {
  // The service is looked up when the click comes, so the buttons' handlers capture no entity.
  if (auto entity = global_update(app)) {
    entity->update(app, [&](AppUpdate& update, fw::Context<AppUpdate>& cx) { f(update, cx.app()); });
  }
}

// The colour also picks the variant: a neutral button is outlined as the lesser choice, and other
// colours are filled. The dialog's plain buttons keep the same rule.
vorl::components::Button update_button(std::string id, std::string label, std::string icon,
                                       ColorRole color, vorl::components::ButtonClick click) {
  auto button = vorl::components::button_on_click(
      vorl::components::new_button(fw::ElementId(std::move(id)), std::move(label))
          .with_leading_icon(std::move(icon))
          .with_color(color)
          .with_variant(color == ColorRole::Neutral ? ColorVariant::Outline : ColorVariant::Solid),
      std::move(click));
  return button;
}

fw::Hsla status_colour(Kind kind, bool has_feed, const vorl::theme::ResolvedTheme& theme) {
  // Tested before the kind, to match update_status_line: the no-feed text is muted whatever state
  // the service is in.
  if (!has_feed) return theme.text_muted;
  // There is no default, so a compiler that checks enum switches can point out a kind that is
  // added later and has no colour here.
  switch (kind) {
    case Kind::Idle:
    case Kind::Checking:
      return theme.text_muted;
    case Kind::UpToDate:
    case Kind::Downloading:
    case Kind::JustUpdated:
      return theme.text_body;
    case Kind::Available:
      return theme.primary;
    case Kind::ReadyToRestart:
      return theme.success;
    case Kind::Failed:
      return theme.error;
  }
  return theme.text_muted;
}

// The line height is a length in rem of its own, not a multiple of the text size, so callers pass
// both.
fw::AnyElement small_text(std::string text, fw::Hsla colour, float size_rem, float line_rem) {
  return fw::AnyElement(fw::div()
                            .text_size(rems(size_rem))
                            .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, line_rem})
                            .text_color(colour)
                            .child(fw::AnyElement(fw::text(std::move(text)))));
}

}  // namespace

std::string last_check_text(std::int64_t last_check, std::int64_t now) {
  // Zero or less means that no check has been made. Without this test it would be shown as a time
  // around 1970.
  if (last_check <= 0) return "never";
  return vorl::use::format_relative_time(records::seconds_since(now, last_check)).str();
}

std::string update_status_line(const UpdateState& state, bool has_feed, std::int64_t last_check,
                               std::int64_t now) {
  // Comes first because the rest of the function speaks of checks and releases, which mean nothing
  // without a feed.
  if (!has_feed) return std::string(kNoFeedText);
  const std::string version = state.release ? state.release->version : std::string();
  switch (state.kind) {
    case Kind::Idle:
      // Has its own sentence, since last_check_text would make this "Last checked never."
      if (last_check <= 0) return "Not checked yet.";
      return fmt::format("Last checked {}.", last_check_text(last_check, now));
    case Kind::Checking:
      return "Looking for updates\u2026";
    case Kind::UpToDate:
      return fmt::format("You're up to date. Last checked {}.", last_check_text(last_check, now));
    case Kind::Available:
      return fmt::format("Velpra {} is available.", version);
    case Kind::Downloading:
      return "Downloading the update\u2026";
    case Kind::ReadyToRestart:
      return fmt::format("Velpra {} starts when you restart.", version);
    case Kind::JustUpdated:
      return "Just updated.";
    case Kind::Failed:
      // The service's own message is shown as it stands, and the dialog's failure alert uses the
      // same one.
      return state.message;
  }
  return {};
}

std::string update_dialog_title(const UpdateState& state) {
  const std::string version = state.release ? state.release->version : std::string();
  if (state.kind == Kind::JustUpdated) return fmt::format("What's new in Velpra {}", version);
  return fmt::format("Velpra {} is here", version);
}

// Joins the parts that are known with a middle dot. Running 0.3.1, with a release dated 2025-07-01
// and a build of 10,485,760 bytes, gives "You have 0.3.1 · Released 2025-07-01 · 10 MB". With no
// parts the line is empty, and the dialog then sets no description.
std::string update_meta_line(const UpdateState& state, std::string_view running) {
  std::vector<std::string> parts;
  // After an update the release described is the one now running, so "You have" would only repeat
  // the title.
  if (state.kind != Kind::JustUpdated) parts.push_back(fmt::format("You have {}", running));
  if (state.release && !state.release->date.empty()) {
    parts.push_back(fmt::format("Released {}", state.release->date));
  }
  if (state.release) {
    // The size is that of the build this platform would take. A release without one shows no size.
    if (const auto build = choose_build(*state.release)) {
      parts.push_back(megabytes(build->size) + " MB");
    }
  }
  std::string line;
  for (const auto& part : parts) {
    // The dot goes in front of each part but the first, so a part left out leaves no stray
    // separator.
    if (!line.empty()) line += " \u00b7 ";
    line += part;
  }
  return line;
}

// The drawer gives way to the dialog.
void open_update_dialog(fw::App& app) {
  // Happens even when there is no service to open a dialog on.
  shell::sidebar_open(app).set(false, app);
  if (auto entity = global_update(app)) {
    entity->update(app, [](AppUpdate& update, fw::Context<AppUpdate>& cx) {
      update.open_dialog(cx.app());
      cx.notify();
    });
  }
}

// Gives no element at all, instead of an empty one, when there is nothing to offer, so the caller
// can leave the entry out. The text and icon follow the state, and a click opens the dialog for
// each kind shown.
std::optional<fw::AnyElement> sidebar_update_entry(bool collapsed, fw::Window& window,
                                                   fw::App& app) {
  const auto entity = global_update(app);
  if (!entity) return std::nullopt;
  const UpdateState state = entity->read(app).state.get(app);
  std::string text, icon;
  ColorRole color = ColorRole::Primary;
  switch (state.kind) {
    case Kind::Available:
      text = fmt::format("Update to {}", state.release ? state.release->version : "");
      icon = "i-lucide-sparkles";
      break;
    case Kind::Downloading:
      text = "Updating\u2026";
      icon = "i-lucide-download";
      break;
    case Kind::ReadyToRestart:
      text = "Restart to update";
      icon = "i-lucide-rotate-cw";
      color = ColorRole::Success;
      break;
    // The remaining kinds, a failure among them, have no sidebar entry; the settings section still
    // tells of them.
    default:
      return std::nullopt;
  }
  auto button = vorl::components::button_on_click(
      vorl::components::new_button(fw::ElementId("sidebar-update"), collapsed ? "" : text)
          .with_leading_icon(icon)
          .with_color(color)
          .with_variant(ColorVariant::Soft),
      [](const fw::ClickEvent&, fw::Window&, fw::App& a) { open_update_dialog(a); });
  // The collapsed button shows only its icon, so the text moves to the tooltip and the accessible
  // label. Without the label a screen reader would have no words for it.
  if (collapsed) {
    button.square = true;
    button.tooltip = text;
    button.accessible_label = text;
  } else {
    button.block = true;
  }
  return std::move(button).render(window, app);
}

void set_automatic_checks(bool on, fw::App& app) {
  auto prefs_signal = settings::persisted_app_update_prefs(app);
  // Reads the whole record, changes one field and writes it back, so the last check time stored
  // beside it is kept. The read is untracked because this runs from a click and not while drawing.
  settings::UpdatePrefs prefs = prefs_signal.get_untracked(app);
  prefs.automatic = on;
  prefs_signal.set(std::move(prefs), app);
}

// Draws the card (tile, version and status, one button) with the automatic switch under it. It
// also works without the service, falling back to a default state.
fw::AnyElement app_update_settings_section(fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto entity = global_update(app);
  // An installed service answers from its own back end, which can hold another feed than the one
  // built in, as in the render test. Only without a service is the built-in feed asked.
  const bool has_feed =
      entity ? entity->read(app).back_end.feed.has_value() : release_feed().has_value();
  const UpdateState state = entity ? entity->read(app).state.get(app) : UpdateState{};
  const settings::UpdatePrefs prefs = settings::persisted_app_update_prefs(app).get(app);
  const std::string status =
      update_status_line(state, has_feed, prefs.last_check, views_unix_now(app));

  // One button with two roles, chosen by a lambda that runs at once. With no release to show it
  // checks, and after a failure it checks again. For the other kinds (Available, Downloading,
  // ReadyToRestart, JustUpdated) it opens the dialog.
  vorl::components::Button action = [&] {
    if (state.kind == Kind::Idle || state.kind == Kind::Checking || state.kind == Kind::UpToDate ||
        state.kind == Kind::Failed) {
      auto check = update_button("update-check", "Check for updates", "i-lucide-refresh-cw",
                                 ColorRole::Neutral,
                                 [](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                                   with_update(a, [](AppUpdate& u, fw::App& b) { u.check(true, b); });
                                 });
      // Without a feed there is nowhere to look, so the button stays visible but can't be pressed.
      check.disabled = !has_feed;
      check.loading = update_state_eq(state, UpdateState::of(Kind::Checking));
      return check;
    }
    return update_button("update-open", "See what's new", "i-lucide-sparkles", ColorRole::Primary,
                         [](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                           // Calls the service directly; unlike the sidebar's entry, this doesn't
                           // touch the drawer.
                           with_update(a, [](AppUpdate& u, fw::App& b) { u.open_dialog(b); });
                         });
  }();

  auto heading = fw::div().flex().items_center().gap(rems(0.5f)).child(fw::AnyElement(
      fw::div().font_weight(600).child(fw::AnyElement(
          fw::text(fmt::format("Velpra {}", velpra::kProgramVersion))))));
  // Has to be added here, before the heading is moved into the text block below.
  if (!has_feed) {
    heading.child(vorl::components::Badge{}
                      .with_label("No release feed yet")
                      .with_color(ColorRole::Neutral)
                      .with_variant(ColorVariant::Soft)
                      .render(window, app));
  }
  // A flex item is by default no narrower than its content. The minimum width of 0 lets a long
  // status, such as a failure message, wrap instead of pushing the button out of the card.
  auto text_block = fw::div()
                        .flex()
                        .flex_col()
                        .flex_grow(1)
                        .min_w(px(0))
                        .child(fw::AnyElement(std::move(heading)))
                        .child(fw::AnyElement(
                            fw::div()
                                .id("update-status")
                                .text_size(rems(0.875f))
                                .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                                .text_color(status_colour(state.kind, has_feed, theme))
                                .child(fw::AnyElement(fw::text(status)))));
  // Takes no part in flex sizing, so it stays 48 by 48 pixels when the card is narrow.
  auto tile = fw::div()
                  .flex()
                  .items_center()
                  .justify_center()
                  .flex_none()
                  .size(px(48))
                  .rounded(8)
                  .bg(fw::Fill(faded(theme.primary, 0.12f)))
                  .child(vorl::components::Icon("i-lucide-sparkles")
                             .size(24)
                             .color(theme.primary)
                             .render(window, app));
  // The children stand from left to right in the order they are added: tile, text, button. Each is
  // moved in and can't be used afterwards.
  auto card = fw::div()
                  .id("update-card")
                  .flex()
                  .items_center()
                  .gap(rems(1))
                  .border(1)
                  .border_color(theme.line)
                  .rounded(8)
                  .p(rems(1))
                  .bg(fw::Fill(faded(theme.surface_subtle, 0.5f)))
                  .child(fw::AnyElement(std::move(tile)))
                  .child(fw::AnyElement(std::move(text_block)))
                  .child(std::move(action).render(window, app));
  // Without a feed the switch is disabled but still shows the stored choice.
  auto toggle = vorl::components::new_switch(fw::ElementId("update-automatic"))
                    .with_label("Look for updates automatically")
                    .with_description(
                        "Velpra only says when one is there; nothing installs without you.")
                    .with_checked(prefs.automatic)
                    .with_disabled(!has_feed)
                    .with_on_change([](bool on, fw::Window&, fw::App& a) { set_automatic_checks(on, a); });
  return fw::AnyElement(fw::div()
                            .id("app-update-section")
                            .flex()
                            .flex_col()
                            .gap(rems(1.25f))
                            .w_full()
                            .max_w(px(640))
                            .child(fw::AnyElement(std::move(card)))
                            .child(std::move(toggle).render(window, app)));
}

// Builds the dialog from one copy of the state, using two switches on its kind: the first picks
// what stands above the release notes, the second the footer's buttons. A new kind has to be
// considered in both, since each has a default.
fw::AnyElement render_update_dialog(AppUpdate& update, fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const UpdateState state = update.state.get(app);
  // The dialog is about a release, so without one there is an empty element. The code below counts
  // on this and dereferences freely. The copied state shares ownership of the release, which keeps
  // the reference valid to the end.
  if (!state.release) return fw::AnyElement(fw::div());
  const Release& release = *state.release;
  // Used twice: for the alert that says there is no build, and to disable the install button.
  const auto build = choose_build(release);
  const fw::Hsla secondary = theme.text_muted;

  auto body = fw::div().flex().flex_col().gap(rems(1)).w_full();
  switch (state.kind) {
    case Kind::Downloading: {
      // The total is taken as at least 1, so an unknown size of 0 doesn't divide by zero. The
      // percentage stops at 100 even if more bytes arrive than were announced. 5,242,880 of
      // 10,485,760 gives 50.
      const double total = static_cast<double>(std::max<std::uint64_t>(state.total, 1));
      const float percent = static_cast<float>(
          std::min(100.0, static_cast<double>(state.downloaded) / total * 100.0));
      body.child(fw::AnyElement(
          fw::div()
              .flex()
              .flex_col()
              .gap(rems(0.375f))
              .child(vorl::components::Progress(fw::ElementId("update-progress"))
                         .with_value(percent)
                         .render(window, app))
              .child(small_text(fmt::format("Downloading\u2026 {} of {} MB",
                                            megabytes(state.downloaded), megabytes(state.total)),
                                secondary, 0.75f, 1))));
      break;
    }
    case Kind::ReadyToRestart:
      body.child(vorl::components::Alert(fw::ElementId("update-installed"), "Ready to go")
                     .with_description(fmt::format(
                         "Velpra {} is installed and starts the next time you open the app.",
                         release.version))
                     .with_icon("i-lucide-circle-check")
                     .with_color(ColorRole::Success)
                     .with_variant(vorl::components::AlertVariant::Subtle)
                     .render(window, app));
      break;
    // Only a failure that still has its release gets here. One without a release was turned away
    // above and shows only in the settings section's status.
    case Kind::Failed:
      body.child(vorl::components::Alert(fw::ElementId("update-failed"), "The update didn't install")
                     .with_description(state.message)
                     .with_icon("i-lucide-circle-alert")
                     .with_color(ColorRole::Error)
                     .with_variant(vorl::components::AlertVariant::Subtle)
                     .render(window, app));
      break;
    case Kind::Available:
      // Tells the user why the install button in the footer is disabled.
      if (!build) {
        body.child(vorl::components::Alert(fw::ElementId("update-no-build"), "Not for this system yet")
                       .with_description("This release has no build for your system.")
                       .with_icon("i-lucide-info")
                       .with_color(ColorRole::Neutral)
                       .with_variant(vorl::components::AlertVariant::Subtle)
                       .render(window, app));
      }
      break;
    default:
      break;
  }

  // The release notes are markdown from outside: the view keeps their links and pictures safe.
  fw::AnyElement notes =
      text::trim_white_space(release.notes).empty()
          ? small_text("Fixes and improvements.", secondary, 0.875f, 1.25f)
          : fw::AnyElement(vorl::components::Markdown(
                fw::ElementId("update-notes-" + release.version), release.notes));
  body.child(fw::AnyElement(
      fw::div()
          .flex()
          .flex_col()
          .gap(rems(0.5f))
          .child(fw::AnyElement(fw::div()
                                    .text_size(rems(0.75f))
                                    .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1})
                                    .font_weight(600)
                                    .text_color(secondary)
                                    .child(fw::AnyElement(fw::text("WHAT'S NEW")))))
          // The dialog sits outside the pages' panel, so the notes take the body colour here.
          .child(fw::AnyElement(
              fw::div().id("update-notes").text_color(theme.text_body).child(std::move(notes))))));

  // Captures nothing, so the same handler can be given to Hide, Later and Close.
  const auto close = [](const fw::ClickEvent&, fw::Window&, fw::App& a) {
    with_update(a, [](AppUpdate& u, fw::App& b) { u.close_dialog(b); });
  };
  auto footer = fw::div().flex().items_center().justify_end().gap(rems(0.5f)).w_full();
  // Renders each button at once into the right-aligned footer, so the order of the calls is the
  // order on screen, with the main action last. It refers to the footer, so the calls must come
  // before the footer is moved into the modal.
  const auto add = [&](vorl::components::Button button) {
    footer.child(std::move(button).render(window, app));
  };
  const auto plain = [](std::string id, std::string label, ColorRole color,
                        vorl::components::ButtonClick click) {
    return vorl::components::button_on_click(
        vorl::components::new_button(fw::ElementId(std::move(id)), std::move(label))
            .with_color(color)
            .with_variant(color == ColorRole::Neutral ? ColorVariant::Outline : ColorVariant::Solid),
        std::move(click));
  };
  switch (state.kind) {
    case Kind::Downloading:
      // Hide only closes the dialog. While the state stays Downloading, the sidebar entry still
      // shows it and opens the dialog again.
      add(plain("update-hide", "Hide", ColorRole::Neutral, close));
      break;
    case Kind::ReadyToRestart:
      add(plain("update-later", "Later", ColorRole::Neutral, close));
      add(update_button("update-restart", "Restart now", "i-lucide-rotate-cw", ColorRole::Primary,
                        [](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                          with_update(a, [](AppUpdate& u, fw::App& b) { u.restart(b); });
                        }));
      break;
    case Kind::JustUpdated:
      add(plain("update-close", "Close", ColorRole::Primary, close));
      break;
    // Serves Available and Failed. Both lead to the same install call, and only the label changes,
    // from "Update now" to "Try again".
    default: {
      add(plain("update-skip", "Skip this version", ColorRole::Neutral,
                [](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                  with_update(a, [](AppUpdate& u, fw::App& b) { u.skip_version(b); });
                }));
      add(plain("update-later", "Later", ColorRole::Neutral, close));
      auto install = update_button(
          "update-install", state.kind == Kind::Failed ? "Try again" : "Update now",
          "i-lucide-download", ColorRole::Primary,
          [](const fw::ClickEvent&, fw::Window&, fw::App& a) {
            with_update(a, [](AppUpdate& u, fw::App& b) { u.install(b); });
          });
      // Skipping and closing still work for a release that has no build here; only installing
      // needs one.
      install.disabled = !build;
      add(std::move(install));
      break;
    }
  }

  // Built whether the dialog is open or not; the open model decides if it is shown.
  vorl::components::Modal modal{fw::ElementId("app-update")};
  modal.title = update_dialog_title(state);
  const std::string meta = update_meta_line(state, update.back_end.running_version);
  if (!meta.empty()) modal.description = meta;
  // Ties the modal to the service's dialog_open signal, so that signal is the one place that says
  // whether the dialog is open. The render test opens it by setting the signal.
  modal.open_model = vorl::components::signal_value_callbacks(update.dialog_open);
  modal.width = 520;
  modal.body.push_back(fw::AnyElement(std::move(body)));
  modal.footer = fw::AnyElement(std::move(footer));
  return std::move(modal).render(window, app);
}

// Makes the service entity a view, so a window's root can add the entity itself as a child to have
// the dialog.
fw::AnyElement AppUpdate::render(fw::Window& window, fw::Context<AppUpdate>& cx) {
  return render_update_dialog(*this, window, cx.app());
}

}  // namespace velpra::ui::app_update
