#pragma once
// The self-update's quiet surfaces and its dialog: the sidebar entry shown while an update needs
// the user, the settings page's update section, and the texts they draw. Views over the
// `AppUpdate` state and "app-update-prefs"; they keep no state of their own. UI thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "app/app_update/app_update.h"
#include "framework/element/element.h"

namespace velpra::ui::app_update {

inline constexpr std::string_view kNoFeedText =
    "This build has no release feed, so it doesn't look for updates. Builds made with one check "
    "on their own and install signed updates in a click.";

// "never" for 0 or less, else the relative time since then ("2 hours ago").
std::string last_check_text(std::int64_t last_check, std::int64_t now);

// The settings section's status line.
std::string update_status_line(const UpdateState& state, bool has_feed, std::int64_t last_check,
                               std::int64_t now);

// The dialog's title, and its meta line: "You have {}" (not in JustUpdated), "Released {}" and
// "{} MB" joined by " · ".
std::string update_dialog_title(const UpdateState& state);
std::string update_meta_line(const UpdateState& state, std::string_view running);

// The sidebar entry's click: closes the navigation drawer, then shows the dialog.
void open_update_dialog(fw::App& app);

// The sidebar's entry: none without the service or outside Available, Downloading and
// ReadyToRestart. Collapsed, a square icon button with the text as its tooltip.
std::optional<fw::AnyElement> sidebar_update_entry(bool collapsed, fw::Window& window,
                                                   fw::App& app);

// The settings page's "update" section.
fw::AnyElement app_update_settings_section(fw::Window& window, fw::App& app);

// The switch's handler: stores "app-update-prefs" with only `automatic` changed.
void set_automatic_checks(bool on, fw::App& app);

// The dialog (the service's render); an empty element when the state carries no release.
fw::AnyElement render_update_dialog(AppUpdate& update, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::app_update
