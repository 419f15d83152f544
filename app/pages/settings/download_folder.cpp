/*
 * Draws the download section of the settings page from the stored preferences and the downloads
 * manager, and writes each choice back to the settings. The handlers of the options hold no state
 * of their own: a change goes through change_download_prefs, or straight to the separate
 * notification setting, and the next render reads it back. A new folder takes a longer path, in a
 * fixed order: it is checked, stored, and then applied to the manager from the stored value. The
 * path on display comes from the manager, while the stored text decides whether it counts as the
 * default.
 */
#include "app/pages/settings/download_folder.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "app/data/mutations.h"
#include "app/pages/settings/actions.h"
#include "app/pages/settings/section_parts.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "base/text/utf8.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/log/log.h"
#include "src/downloads/downloads_manager.h"
#include "src/downloads/folder_settings.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/form_field/form_field.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/select/select.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::settings {
namespace {

using velpra::settings::DownloadPrefs;
using velpra::settings::NotifyFor;

constexpr std::string_view kFolderLog = "velpra::ui::pages::settings";

// One row of the notification select; the row's index, written as text, is the item's value there.
struct NotifyChoice {
  std::string_view label;
  NotifyFor value;
};
// The order here is the order on screen and defines the positions 0 to 3. The setting stores the
// NotifyFor value and not the position, so moving a row does not change what a stored choice
// means.
constexpr std::array<NotifyChoice, 4> kNotifyChoices = {{
    {"Every followed series", NotifyFor::All},
    {"Favorites", NotifyFor::Favorites},
    {"Series I'm reading", NotifyFor::Reading},
    {"Off", NotifyFor::Off},
}};

// One row of the clean-up select. Here the item's value is the day count itself, so no mapping
// between positions and values is needed.
struct CleanUpChoice {
  std::uint16_t days;
  std::string_view label;
};
// Day counts must stay distinct, since each serves as its item's value; 0 stands for never
// deleting.
constexpr std::array<CleanUpChoice, 5> kCleanUpChoices = {{
    {0, "Never"},
    {1, "A day after reading"},
    {7, "A week after reading"},
    {14, "Two weeks after reading"},
    {30, "A month after reading"},
}};

// Changes some fields of the stored preferences by copying the whole struct, letting the callback
// edit the copy and storing it again, so fields the callback leaves alone keep their values. The
// callback runs before this returns, which is why callers may capture locals by reference.
template <class F>
void change_download_prefs(fw::App& app, F change) {
  auto prefs = ui::settings::persisted_download_prefs(app);
  // Read untracked because this runs to make a change, not to draw something that should follow
  // the setting.
  DownloadPrefs value = prefs.get_untracked(app);
  change(value);
  prefs.set(std::move(value), app);
}

// Builds a labelled select inside a form field. The field calls the control closure with its
// context, which is handed on to the select so that the two belong together.
fw::AnyElement option_select(std::string id, std::string label, std::string description,
                             std::vector<vorl::components::ListboxItem> items, std::string value,
                             bool disabled, vorl::components::SelectChange on_change,
                             fw::Window& window, fw::App& app) {
  auto field = vorl::components::new_form_field(std::move(label))
                   .with_description(std::move(description));
  // The closure owns its strings, items and handler but holds the window by reference, so it must
  // not outlive this render. It moves the items, value and handler out when it runs, so it can
  // build a full select only once.
  field.control = [&window, id = std::move(id), items = std::move(items),
                   value = std::move(value), disabled, on_change = std::move(on_change)](
                      const vorl::components::FormFieldContext& context,
                      fw::App& a) mutable -> vorl::components::FormControl {
    auto props = vorl::components::select_props(fw::ElementId(id));
    props.items = {std::move(items)};
    props.value = vorl::components::SelectValues{std::move(value)};
    props.disabled = disabled;
    props.full_width = true;
    props.field = context;
    props.on_change = std::make_shared<const vorl::components::SelectChange>(std::move(on_change));
    return {vorl::components::render_select(std::move(props), window, a), std::nullopt};
  };
  return std::move(field).render(window, app);
}

}  // namespace

// Finds the row by its value, so Reading gives 2. A value without a row gives 0, which keeps the
// result a valid index into the table.
std::size_t notify_for_position(NotifyFor value) {
  for (std::size_t i = 0; i < kNotifyChoices.size(); ++i)
    if (kNotifyChoices[i].value == value) return i;
  return 0;
}

std::optional<NotifyFor> notify_for_at(std::uint64_t position) {
  // The position is unsigned, so the upper bound is the only check needed: 3 gives Off, 4 gives
  // nothing.
  if (position >= kNotifyChoices.size()) return std::nullopt;
  return kNotifyChoices[position].value;
}

void validate_folder_path(const std::optional<std::filesystem::path>& folder, fw::App& app) {
  // The check comes before anything is stored, so a refused folder leaves both the setting and the
  // manager as they were.
  if (folder) {
    if (auto checked = downloads::check_download_folder(*folder); !checked) {
      auto toast = vorl::components::toast_with_description_owned(
          vorl::components::toast_titled_owned("", "That folder can't hold downloads"),
          checked.error());
      toast.icon = "i-lucide-circle-alert";
      toast.color = vorl::theme::ColorRole::Warning;
      vorl::components::add_toast(std::move(toast), app);
      return;
    }
  }
  // Going back to the default is stored as an empty string, the same state the render function
  // tests for to add "(default)" to the path and to disable "Use default".
  change_download_prefs(app, [&](DownloadPrefs& prefs) {
    // Stored as text: a name that is not UTF-8 would leave a settings file that no longer reads.
    prefs.folder = folder ? text::to_valid_utf8(folder->string()) : std::string();
  });
  // Has to follow the store, because it reads the folder from the setting and not from an
  // argument.
  apply_download_folder(app);
}

void apply_download_folder(fw::App& app) {
  const auto prefs = ui::settings::persisted_download_prefs(app).get_untracked(app);
  const auto network = start::app_services(app).network;
  if (!network) return;
  // A refusal is only logged: the stored folder stays in the settings and is handed over again on
  // the next call.
  if (auto applied = downloads::apply_download_folder((*network)->downloads, prefs); !applied)
    fw::log::warn(kFolderLog, "the download folder was not usable error={}",
                  downloads::display(applied.error()));
}

std::vector<records::DownloadRecord> downloads_in_other_folders(const Settings& page,
                                                                fw::App& app) {
  const auto network = start::app_services(app).network;
  // Networking, the page's query and its data can each be absent; all three cases count as nothing
  // to move, which hides the row with the move button.
  if (!network || !page.downloads_query) return {};
  const auto list = page.downloads_query->data(app);
  if (!list) return {};
  // This is the function of the same name in the downloads namespace, not a recursive call. It
  // compares against the manager, so the result follows the folder in use even where the stored
  // one was refused.
  return downloads::downloads_in_other_folders((*network)->downloads, *list);
}

fw::AnyElement render_settings_download_folder(Settings& page, fw::Window& window,
                                               fw::Context<Settings>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // Both settings are read with tracking, unlike in the handlers, so that a change to either one
  // shows up in the section.
  const DownloadPrefs prefs = ui::settings::persisted_download_prefs(app).get(app);
  const NotifyFor notify = ui::settings::persisted_notify_for(app).get(app);
  const auto network = start::app_services(app).network;
  // Asks the manager for the folder actually in use, which can differ from the stored text after a
  // refusal. Without networking it is empty, and the choose and open buttons are disabled.
  const std::string current =
      network ? downloads::download_folder((*network)->downloads).string() : std::string();
  const auto weak = page.self;

  auto column = fw::div().flex().flex_col().gap(fw::rems(1.0f)).max_w(fw::px(640)).w_full();
  column.child(section_text_block("Download folder", theme.text_strong, 500));
  column.child(small_line(
      "download-folder-path", prefs.folder.empty() ? fmt::format("{} (default)", current) : current,
      theme.text_muted));

  auto choose = page_button(vorl::components::new_button("download-folder-choose", "Choose folder")
                                .with_icon("i-lucide-folder-open")
                                .with_disabled(!network),
                            weak, &choose_download_folder);
  // Needs only the path and the app, so it takes a plain click handler instead of going through
  // the page's weak handle. The path is captured by value and is the one shown in this render.
  auto open =
      vorl::components::button_on_click(neutral_button("download-folder-open", "Open folder")
                                            .with_icon("i-lucide-external-link")
                                            .with_disabled(!network),
                                        [current](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                                          open_download_folder(current, a);
                                        });
  auto use_default = page_button(
      neutral_button("download-folder-default", "Use default").with_disabled(prefs.folder.empty()),
      weak, [](Settings&, fw::Context<Settings>& c) { use_default_download_folder(c.app()); });
  column.child(fw::div()
                   .flex()
                   .flex_wrap()
                   .gap(fw::rems(0.5f))
                   .child(std::move(choose).render(window, app))
                   .child(std::move(open).render(window, app))
                   .child(std::move(use_default).render(window, app)));

  // Counted anew in each render, so the row goes away once no download lies elsewhere.
  const std::size_t elsewhere = downloads_in_other_folders(page, app).size();
  if (elsewhere > 0) {
    const std::string text = elsewhere == 1
                                 ? std::string("1 download is in another folder.")
                                 : fmt::format("{} downloads are in another folder.", elsewhere);
    // While a move runs, the pair holds its progress, so {3, 12} reads "Moving 3/12". Its presence
    // also disables the button, which keeps a second move from being started here.
    const std::string label = page.moving_downloads
                                  ? fmt::format("Moving {}/{}", page.moving_downloads->first,
                                                page.moving_downloads->second)
                                  : std::string("Move them here");
    auto move = page_button(neutral_button("download-folder-move", label)
                                .with_icon("i-lucide-folder-input")
                                .with_loading(page.moving_downloads.has_value())
                                .with_disabled(page.moving_downloads.has_value()),
                            weak, &move_downloads_here);
    column.child(fw::div()
                     .flex()
                     .items_center()
                     .justify_between()
                     .gap(fw::rems(1.0f))
                     .child(small_line("download-folder-elsewhere", text, theme.text_muted))
                     .child(std::move(move).render(window, app)));
  }

  auto options = fw::div().flex().flex_col().gap(fw::rems(1.0f));
  options.child(
      vorl::components::Switch{.id = "check-updates"}
          .with_label("Look for new chapters")
          .with_description("Every few hours, one series at a time, for the series in your "
                            "library you haven't dropped or completed. New chapters show up in "
                            "Updates.")
          .with_checked(prefs.check_updates)
          .with_on_change([](bool on, fw::Window&, fw::App& a) {
            change_download_prefs(a, [on](DownloadPrefs& p) { p.check_updates = on; });
          })
          .render(window, app));
  // Depends on the checker, so it is disabled while that is off. The stored choice is left
  // untouched, and turning the checker on again brings it back.
  options.child(
      vorl::components::Switch{.id = "auto-download"}
          .with_label("Download new chapters")
          .with_description("New chapters of the series you are reading download as they are "
                            "found.")
          .with_checked(prefs.auto_download)
          .with_disabled(!prefs.check_updates)
          .with_on_change([](bool on, fw::Window&, fw::App& a) {
            change_download_prefs(a, [on](DownloadPrefs& p) { p.auto_download = on; });
          })
          .render(window, app));

  // Item values are table positions as text, "0" to "3", and the handler below turns them back
  // with notify_for_at.
  std::vector<vorl::components::ListboxItem> notify_items;
  for (std::size_t i = 0; i < kNotifyChoices.size(); ++i)
    notify_items.emplace_back(std::to_string(i), std::string(kNotifyChoices[i].label));
  options.child(option_select(
      "notify-for", "Notify about new chapters",
      "A desktop notification; clicking it opens the chapter.", std::move(notify_items),
      std::to_string(notify_for_position(notify)), !prefs.check_updates,
      [](const vorl::components::SelectValues& values, fw::Window&, fw::App& a) {
        if (values.empty()) return;
        // The widest limit is passed because notify_for_at does the real range check against the
        // table. Text that gives no number, or a position past the end, leaves the setting
        // unchanged.
        const auto position = data::read_choice_value(values.front(), UINT64_MAX);
        if (!position) return;
        if (const auto value = notify_for_at(*position))
          ui::settings::persisted_notify_for(a).set(*value, a);
      },
      window, app));

  std::vector<vorl::components::ListboxItem> clean_items;
  for (const auto& choice : kCleanUpChoices)
    clean_items.emplace_back(std::to_string(choice.days), std::string(choice.label));
  // Never disabled, unlike the notification select: clean-up concerns chapters already downloaded
  // and does not depend on the checker.
  options.child(option_select(
      "delete-read-after", "Delete read chapters' downloads",
      "Only chapters marked read; the files are deleted, the chapter stays.",
      std::move(clean_items), std::to_string(prefs.delete_read_after_days), false,
      [](const vorl::components::SelectValues& values, fw::Window&, fw::App& a) {
        if (values.empty()) return;
        // The limit matches the 16-bit field the number is cast to below, so the cast cannot cut
        // it short.
        const auto days = data::read_choice_value(values.front(), UINT16_MAX);
        if (!days) return;
        change_download_prefs(a, [&](DownloadPrefs& p) {
          p.delete_read_after_days = static_cast<std::uint16_t>(*days);
        });
      },
      window, app));
  column.child(std::move(options));
  return fw::AnyElement(std::move(column));
}

}  // namespace velpra::ui::pages::settings
