/*
 * Builds the storage, backup and about sections of the settings page, and the reference list of
 * reader controls. The section renderers turn the page's state and the stored prefs into rows,
 * buttons and a switch, while the work itself is left to actions bound to the buttons. Flags on
 * the page (clearing_cache, backing_up, restoring) tell a render which buttons to show as loading
 * or disabled. Nothing is cached between renders, so texts such as the cache size or the age of
 * the last backup are as fresh as the latest render.
 */
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/app_update/update_views.h"
#include "app/backup/backup_tasks.h"
#include "app/pages/settings/actions.h"
#include "app/pages/settings/licenses.h"
#include "app/pages/settings/section_parts.h"
#include "app/pages/settings/sections.h"
#include "app/pages/settings/texts.h"
#include "app/reader/shortcuts.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "src/records/time.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/router/location.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::settings {
namespace {

// Both views point at string literals in the table below, so nothing is owned and the table can be
// constexpr. The action is drawn first on screen, although the gesture comes first here.
struct Gesture {
  std::string_view gesture;
  std::string_view action;
};
// Rows are drawn in this order. The count in the type has to match them: an extra row does not
// compile, while a missing one leaves an empty entry that would be drawn as a blank line.
constexpr std::array<Gesture, 7> kReaderGestures = {{
    {"Tap a side", "Previous or next page, when tapping the sides turns"},
    {"Swipe sideways", "Previous or next page"},
    {"Tap the middle", "Show or hide the controls"},
    {"Double tap", "Zoom in on a spot, or back out"},
    {"Pinch", "Zoom"},
    {"Drag", "Scroll, or move a zoomed page"},
    {"Back", "Close the reader"},
}};

// `error` is read only for Failed and `bytes` only for Known, which leaves the switch and reaches
// the size below. An error of "no access" gives "Unavailable: no access". There is no default
// label, so a compiler that warns about unhandled enumerators can point here when a kind is added.
std::string image_cache_text(const ImageCacheSize& size) {
  switch (size.kind) {
    case ImageCacheSize::Kind::Measuring:
      return "Measuring\u2026";
    case ImageCacheSize::Kind::Failed:
      return fmt::format("Unavailable: {}", size.error);
    case ImageCacheSize::Kind::Known:
      break;
  }
  return format_byte_size(size.bytes);
}

}  // namespace

// Shows image_cache_size as it stands and measures nothing itself.
fw::AnyElement render_settings_storage(Settings& page, fw::Window& window,
                                       fw::Context<Settings>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // The kind is tested first because `bytes` counts only once it is Known. A running or failed
  // measurement and a known size of 0 all leave Clear disabled; a known size of 1 byte enables it.
  const bool has_bytes = page.image_cache_size.kind == ImageCacheSize::Kind::Known &&
                         page.image_cache_size.bytes > 0;
  // Bound through page.self and not through `page`, because the reference is good for this render
  // while the click comes later.
  auto clear = page_button(vorl::components::new_button("clear-cache", "Clear")
                               .with_icon("i-lucide-trash-2")
                               .with_color(vorl::theme::ColorRole::Neutral)
                               .with_variant(vorl::theme::ColorVariant::Outline)
                               .with_loading(page.clearing_cache)
                               .with_disabled(!has_bytes),
                           page.self, &clear_image_cache);
  auto manage = neutral_button("open-downloads", "Manage")
                    .with_trailing_icon("i-lucide-chevron-right")
                    .with_link(vorl::router::Location{.path = "/downloads"});
  // Opening the folder needs only the App that the click brings along, so the handler captures
  // nothing and is not tied to the page.
  auto logs = vorl::components::button_on_click(
      neutral_button("open-logs", "Open folder").with_icon("i-lucide-folder-open"),
      [](const fw::ClickEvent&, fw::Window&, fw::App& a) { open_logs_folder(a); });
  // The buttons are moved from as they are rendered into their rows, so `clear`, `manage` and
  // `logs` must not be used after this expression.
  return fw::AnyElement(
      fw::div()
          .flex()
          .flex_col()
          .gap(fw::rems(1.0f))
          .max_w(fw::px(640))
          .w_full()
          .child(settings_action_row(
                     "Image cache",
                     fmt::format("{} \u00b7 pages and covers seen recently, up to 1 GB",
                                 image_cache_text(page.image_cache_size)),
                     std::move(clear).render(window, app), theme.text_strong, theme.text_muted)
                     .id("image-cache-row"))
          .child(settings_action_row(
              "Downloads", "Chapters saved for offline reading are kept until you delete them.",
              std::move(manage).render(window, app), theme.text_strong, theme.text_muted))
          .child(settings_action_row(
              "Logs",
              "What Velpra noted while running, to attach to a bug report. The last "
              "five runs are kept.",
              std::move(logs).render(window, app), theme.text_strong, theme.text_muted))
          .child(small_line("data-folder",
                            fmt::format("Data folder: {}", backup::app_data_folder(app).string()),
                            theme.text_muted)));
}

// Back up and Restore lock each other out: while backing_up is set, Back up shows as loading and
// Restore is disabled, and the other way round for restoring. Keep the two conditions mirrored
// when changing either button.
fw::AnyElement render_settings_backup(Settings& page, fw::Window& window,
                                      fw::Context<Settings>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // The signal is kept beside its value because the switch's handler writes through it after this
  // render has ended.
  const auto prefs_signal = ui::settings::persisted_backup_prefs(app);
  const velpra::settings::BackupPrefs prefs = prefs_signal.get(app);

  auto back_up = page_button(vorl::components::new_button("backup-now", "Back up")
                                 .with_icon("i-lucide-hard-drive-download")
                                 .with_loading(page.backing_up)
                                 .with_disabled(page.restoring),
                             page.self, &back_up_to_file);
  auto restore = page_button(neutral_button("backup-restore", "Restore")
                                 .with_icon("i-lucide-history")
                                 .with_loading(page.restoring)
                                 .with_disabled(page.backing_up),
                             page.self, &restore_from_file);
  auto folder = vorl::components::button_on_click(
      neutral_button("backup-folder", "Open backups folder").with_icon("i-lucide-folder-open"),
      [](const fw::ClickEvent&, fw::Window&, fw::App& a) { open_backups_folder(a); });

  // A last_at of 0 or less counts as no backup, so it is caught before an age is worked out from
  // it. The result goes at the end of the switch's description below.
  const std::string last =
      prefs.last_at <= 0
          ? std::string("No backup yet.")
          : fmt::format("Last backup {}.",
                        format_settings_age(prefs.last_at, records::unix_seconds(app.wall_now())));
  // Kept as a div and not wrapped in an AnyElement yet, because the portable line may still be
  // added at the end.
  auto column =
      fw::div()
          .flex()
          .flex_col()
          .gap(fw::rems(1.25f))
          .max_w(fw::px(640))
          .w_full()
          .child(fw::div()
                     .flex()
                     .flex_wrap()
                     .gap(fw::rems(0.5f))
                     .child(std::move(back_up).render(window, app))
                     .child(std::move(restore).render(window, app))
                     .child(std::move(folder).render(window, app)))
          .child(vorl::components::Switch{.id = "backup-automatic"}
                     .with_label("Back up every week")
                     .with_description(fmt::format(
                         "Into the backups folder in Velpra's data; the last four are kept. {}",
                         last))
                     .with_checked(prefs.automatic)
                     .with_on_change([prefs_signal](bool on, fw::Window&, fw::App& a) {
                       // Reads the prefs again at the time of the click and changes only
                       // `automatic`. Writing back the copy taken at render would undo a change
                       // made since, such as a newer last_at.
                       auto value = prefs_signal.get_untracked(a);
                       value.automatic = on;
                       prefs_signal.set(std::move(value), a);
                     })
                     .render(window, app))
          // Where the safety copies go, under the folder they go in.
          .child(fw::div()
                     .flex()
                     .flex_col()
                     .gap(fw::rems(0.25f))
                     .child(small_line(
                         "backups-folder",
                         fmt::format("Backups folder: {}", backup::backups_folder(app).string()),
                         theme.text_muted))
                     .child(small_line("safety-copies",
                                       "Before each restore, the library as it was is copied into "
                                       "the backups folder; the last four copies are kept.",
                                       theme.text_muted)));
  // The line appears only when the app has a portable folder, and `portable` is dereferenced only
  // inside this branch.
  if (const auto portable = start::app_services(app).portable_folder) {
    // child() changes `column` in place, so its result can be dropped.
    column.child(small_line(
        "portable-folder",
        fmt::format("Portable: the library, settings and downloads are kept in {}. Accounts stay "
                    "signed in on this computer only.",
                    portable->string()),
        theme.text_muted));
  }
  return fw::AnyElement(std::move(column));
}

// Takes the page to match the other section renderers but leaves it unnamed, since nothing here
// depends on its state. The 640 px limit wraps the licence row alone, so the update section above
// it is not narrowed by it.
fw::AnyElement render_settings_about(Settings&, fw::Window& window, fw::Context<Settings>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  auto view = vorl::components::button_on_click(
      neutral_button("open-licenses", "View licenses").with_icon("i-lucide-scroll-text"),
      [](const fw::ClickEvent&, fw::Window&, fw::App& a) { open_license_notices(a); });
  return fw::AnyElement(
      fw::div()
          .id("settings-about")
          .flex()
          .flex_col()
          .gap(fw::rems(1.25f))
          .child(app_update::app_update_settings_section(window, app))
          .child(
              fw::div()
                  .max_w(fw::px(640))
                  .child(settings_action_row(
                      "Open-source licenses",
                      "The software, fonts and icons Velpra is built with, and their licenses.",
                      std::move(view).render(window, app), theme.text_strong, theme.text_muted))));
}

// Lists the keyboard shortcuts, or the gesture table when the layout is a touch one. It needs only
// the App and no Settings page, and it asks for the layout on every call.
fw::AnyElement render_reader_reference(fw::Window&, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  if (!vorl::components::touch_layout(app)) return reader::shortcut_list(theme.text_muted);
  // The rows wrap into columns. At 16 px to the rem the 2.5 rem gap is 40 px, so two rows of 300
  // px stand side by side from a width of 640 px; below that they are stacked.
  auto list = fw::div().flex().flex_wrap().gap_x(fw::rems(2.5f)).gap_y(fw::rems(0.75f));
  for (const auto& row : kReaderGestures) {
    // justify_between puts the action on the left and the gesture on the right. flex_none keeps
    // the gesture at its own width, so a long action is the one that gives way.
    list.child(fw::div()
                   .flex()
                   .w(fw::px(300))
                   .items_start()
                   .justify_between()
                   .gap(fw::rems(1.0f))
                   .child(section_text_block(std::string(row.action), theme.text_muted))
                   .child(section_text_block(std::string(row.gesture), theme.text_strong, 500)
                              .flex_none()));
  }
  return fw::AnyElement(std::move(list));
}

}  // namespace velpra::ui::pages::settings
