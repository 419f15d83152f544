/*
 * Draws one settings section from its index: a header with title and description, and a body
 * holding the controls. The index ties the parts together, as it picks the texts from a constant
 * table, the body from a switch, and the element ids. render_settings_section limits the index,
 * builds the body first and hands it to the frame, which sets header and body side by side or
 * stacked. The measured width decides that layout, while the touch layout decides the wording.
 * Nothing is stored here between renders; state lives in the page and in the settings' signals.
 */
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/appearance/panel.h"
#include "app/pages/settings/download_folder.h"
#include "app/pages/settings/section_parts.h"
#include "app/pages/settings/sections.h"
#include "app/pages/settings/settings.h"
#include "app/reader/settings/panel.h"
#include "app/settings/persisted.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::settings {
namespace {

// One section's texts. The views point at string literals, so they stay valid for the whole run
// and can be handed out freely.
struct SectionRow {
  std::string_view title;
  std::string_view description;
  std::string_view responsive_title;        // empty: the same
  std::string_view responsive_description;  // empty: the same
};

// Indexed by position, so the rows must stand in the order of the section:: constants that
// section_body switches on; a row out of place puts a header above another section's body. A new
// section needs a row here, a constant and a case. Too many rows don't compile, but too few do and
// leave empty texts at the end.
constexpr std::array<SectionRow, kSectionCount> kSectionTable = {{
    {"Appearance",
     "Light or dark, the colors and the font of the whole app. Also in the title bar's theme menu.",
     "",
     "Light or dark, the colors and the font of the whole app. Also under Appearance at the foot "
     "of the menu."},
    {"Reader",
     "The defaults for how chapters are laid out and turned. A change made while reading stays "
     "with that title.",
     "", ""},
    {"Content", "What Explore and links may open.", "", ""},
    {"Privacy",
     "What reading leaves behind, on this computer only. Also at the foot of the sidebar.", "",
     "What reading leaves behind, on this device only. Also at the foot of the menu."},
    {"Sync",
     "Between your devices and with Cubari, through your remoteStorage account (5apps unless you "
     "chose another provider), where Cubari keeps its history. Velpra asks for access to its own "
     "and Cubari's data through your browser and never sees your password.",
     "", ""},
    {"Tamsel",
     "Keeps your manga list on your Tamsel up to date: how far you read each series and its "
     "status in your library, added to the list when you start it or add it to the library. "
     "Velpra only writes to the list; nothing there changes Velpra.",
     "", ""},
    {"Storage", "What Velpra keeps on this computer.", "", "What Velpra keeps on this device."},
    {"Downloads and new chapters",
     "Where downloaded chapters go, and what Velpra does on its own: look for new chapters of "
     "your library every few hours, download them, and clean up chapters you read.",
     "", ""},
    {"Backup",
     "Your library, history, reading progress, bookmarks, stats and settings in one file, to keep "
     "somewhere safe or move to another computer. Downloads and connected accounts are not "
     "included.",
     "", ""},
    {"Import",
     "Bring your library over from another app. What's already in your library stays as it is.",
     "", ""},
    {"Library folders",
     "Folders whose series all join your library: each folder in one is a series, and so is each "
     "CBZ file, or the CBZ files whose ComicInfo names the same series. Velpra looks for new "
     "series and chapters at startup, when you come back to it and when you rescan. Only on this "
     "computer; the files are never changed.",
     "", ""},
    {"About", "This version of Velpra and its updates, signed so only real releases install.", "",
     ""},
    {"Reader shortcuts", "Keys that work while reading.", "Reader gestures",
     "Touch while reading. With a keyboard attached, the desktop's keys work too: ? lists them."},
}};

// From this width on the header sits beside the body. With a 16 px rem, the 320 px header and the
// 2.5 rem gap leave 900 - 320 - 40 = 540 px for the body.
constexpr float kRowFrameWidth = 900;
// Compared with the width of the whole section, not of the body. It lies below kRowFrameWidth, so
// a narrow panel is always in a stacked frame.
constexpr float kNarrowPanelWidth = 560;

// A labelled switch bound to a signal. It keeps no state of its own: each render shows the
// signal's present value, and a flip writes the new one back through set.
fw::AnyElement setting_switch(std::string id, std::string label, std::string description,
                              vorl::use::Signal<bool> setting, fw::Window& window, fw::App& app) {
  const bool on = setting.get(app);
  return fw::AnyElement(
      fw::div().max_w(fw::px(560)).child(
          vorl::components::Switch{.id = fw::ElementId(std::move(id))}
              .with_label(std::move(label))
              .with_description(std::move(description))
              .with_checked(on)
              .with_on_change([setting](bool checked, fw::Window&, fw::App& a) {
                // The signal is captured by value because the handler runs long after this
                // function has returned.
                setting.set(checked, a);
              })
              .render(window, app)));
}

// Picks the controls for a section. The width matters only to the appearance panel; the other
// bodies don't receive it. An index without a case gives an empty div, so its header still shows.
fw::AnyElement section_body(Settings& page, std::size_t index, bool measured, float width,
                            fw::Window& window, fw::Context<Settings>& cx) {
  fw::App& app = cx.app();
  switch (index) {
    case section::kAppearance:
      // Until the width is measured it says nothing, so the wide form is used: measured at 500
      // passes 2, measured at 560 passes 4, and unmeasured passes 4 whatever the width holds.
      return appearance::appearance_panel(
          "settings-theme", measured && width < kNarrowPanelWidth ? 2 : 4, window, app);
    case section::kReader:
      // The defaults themselves: a title's own settings are made while reading.
      return reader::render_reader_settings_panel(ui::settings::reader_settings_setting(app),
                                                  std::nullopt, false, window, app);
    case section::kContent:
      return setting_switch("adult-content", "Show adult series",
                            "Includes MangaDex's erotica and pornographic ratings in Explore and "
                            "allows adult-only sources. Only enable this where it is legal for "
                            "you.",
                            ui::settings::persisted_adult_content(app), window, app);
    case section::kPrivacy:
      return setting_switch("incognito", "Incognito",
                            "Reading leaves no history, place, chapters read or reading time, so "
                            "nothing new syncs or goes to Tamsel. Bookmarks, the library and "
                            "marking chapters yourself still work.",
                            ui::settings::incognito_setting(app), window, app);
    case section::kSync:
      return render_settings_sync(page, window, cx);
    case section::kTamsel:
      return render_settings_tamsel(page, window, cx);
    case section::kStorage:
      return render_settings_storage(page, window, cx);
    case section::kDownloads:
      return render_settings_download_folder(page, window, cx);
    case section::kBackup:
      return render_settings_backup(page, window, cx);
    case section::kImport:
      // Takes the dialog entity kept on the page, not the page, so the dialog isn't made anew with
      // each render.
      return render_import_section(page.mangadex_import, window, app);
    case section::kLibraryFolders:
      return render_settings_library_folders(page, window, cx);
    case section::kAbout:
      return render_settings_about(page, window, cx);
    case section::kReaderKeys:
      return render_reader_reference(window, app);
    default:
      // Sections without a panel of their own yet.
      return fw::AnyElement(fw::div());
  }
}

// A section's frame: its header beside the body from `row` on (the width allows it), else above.
fw::AnyElement section_frame(std::size_t index, bool row, fw::AnyElement body, fw::App& app) {
  // The wording follows touch_layout, a separate test from `row`: a stacked frame doesn't by
  // itself bring the touch texts.
  const SectionText text = settings_section_text(index, vorl::components::touch_layout(app));
  const auto& theme = vorl::theme::current_resolved_theme(app);
  auto header = fw::div()
                    .id(fw::ElementId(fmt::format("settings-section-{}-header", index)))
                    .flex()
                    .flex_col()
                    .gap(fw::rems(0.25f))
                    .child(fw::div()
                               .font_weight(600)
                               .text_color(theme.text_strong)
                               .child(fw::AnyElement(fw::text(std::string(text.title)))))
                    .child(fw::div()
                               .text_size(fw::rems(0.875f))
                               .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
                               .text_color(theme.text_muted)
                               .child(fw::AnyElement(fw::text(std::string(text.description)))));
  // Fixed at 320 px and kept from shrinking, so the body takes up what is left. This has to come
  // before the header is moved into the frame below; when stacked, no width is set.
  if (row) header.w(fw::px(320)).flex_none();
  // The index keeps ids apart between sections: section 3 has "settings-section-3", with "-header"
  // and "-body" for its parts. The body's minimum width of 0 lets it shrink below its content's
  // natural width instead of pushing the frame wider.
  auto frame = fw::div()
                   .id(fw::ElementId(fmt::format("settings-section-{}", index)))
                   .flex()
                   .w_full()
                   .max_w(fw::px(1280))
                   .child(std::move(header))
                   .child(fw::div()
                              .id(fw::ElementId(fmt::format("settings-section-{}-body", index)))
                              .flex()
                              .flex_col()
                              .flex_1()
                              .min_w(fw::px(0))
                              .child(std::move(body)));
  // Only direction and gap differ between the two layouts; the children and their ids stay the
  // same when the width crosses the limit.
  if (row) {
    frame.flex_row().gap(fw::rems(2.5f));
  } else {
    frame.flex_col().gap(fw::rems(1.0f));
  }
  return fw::AnyElement(std::move(frame));
}

}  // namespace

// Title and description fall back separately when their touch text is empty. In the touch layout
// Privacy keeps its title but speaks of "this device", while Reader shortcuts changes both and
// becomes "Reader gestures". An index past the end gives the last row.
SectionText settings_section_text(std::size_t index, bool responsive) {
  const SectionRow& row = kSectionTable[std::min(index, kSectionCount - 1)];
  return {responsive && !row.responsive_title.empty() ? row.responsive_title : row.title,
          responsive && !row.responsive_description.empty() ? row.responsive_description
                                                            : row.description};
}

fw::AnyElement render_settings_section(Settings& page, std::size_t index, bool measured,
                                       float width, fw::Window& window,
                                       fw::Context<Settings>& cx) {
  // Limited here as well as in settings_section_text, so the body and the header agree: with 13
  // sections, 20 becomes 12 for both.
  index = std::min(index, kSectionCount - 1);
  // An unmeasured width counts as narrow, so the frame starts out stacked. Once measured, 899
  // stays stacked and 900 goes side by side.
  return section_frame(index, measured && width >= kRowFrameWidth,
                       section_body(page, index, measured, width, window, cx), cx.app());
}

}  // namespace velpra::ui::pages::settings
