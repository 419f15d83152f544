/*
 * Builds the import section's body: one row per source, each a title and description beside its
 * button, with the MangaDex dialog's own view as the last child. The Mihon button goes straight to
 * a file picker. The other button updates the dialog entity the caller passes in, and that same
 * entity is drawn here, so what the press changes shows up in this section.
 */
#include <utility>

#include "app/import/mangadex_import.h"
#include "app/import/mihon_import.h"
#include "app/pages/settings/section_parts.h"
#include "app/pages/settings/sections.h"
#include "framework/element/div.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::settings {
namespace {
namespace importing = velpra::ui::import;
}  // namespace

fw::AnyElement render_import_section(const fw::Entity<import::MangaDexImport>& mangadex,
                                     fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  auto mihon = vorl::components::button_on_click(
      neutral_button("import-mihon", "Choose backup").with_icon("i-lucide-file-input"),
      [](const fw::ClickEvent&, fw::Window& w, fw::App& a) { importing::pick_mihon_backup(w, a); });
  // The visible label says only "Choose backup"; this one tells a screen reader what is imported.
  mihon.accessible_label = "Import a Mihon or Tachiyomi backup";
  // A weak handle, so the click handler stored in the button doesn't keep the dialog alive.
  const fw::WeakEntity<importing::MangaDexImport> dialog = mangadex.downgrade();
  auto follows = vorl::components::button_on_click(
      neutral_button("import-mangadex", "Sign in").with_icon("i-lucide-log-in"),
      [dialog](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        // The result is dropped: an update that can't reach the dialog any more needs no answer.
        static_cast<void>(dialog.update(
            a, [](importing::MangaDexImport& d, fw::Context<importing::MangaDexImport>& cx) {
              importing::open_mangadex_import(d, cx);
            }));
      });
  follows.accessible_label = "Import MangaDex follows";
  return fw::AnyElement(
      fw::div()
          .id("settings-import")
          .flex()
          .flex_col()
          .gap(fw::rems(1.0f))
          .child(settings_action_row(
              "Mihon or Tachiyomi",
              "A backup file (.tachibk) from Settings \u203A Data and storage. "
              "Series on MangaDex, WeebCentral and MangaKatana come over with the "
              "chapters you read; categories become shelves.",
              std::move(mihon).render(window, app), theme.text_strong, theme.text_muted))
          .child(settings_action_row(
              "MangaDex follows",
              "The series your MangaDex account follows, with their reading status.",
              std::move(follows).render(window, app), theme.text_strong, theme.text_muted))
          .child(fw::AnyView(mangadex).into_element()));
}

}  // namespace velpra::ui::pages::settings
