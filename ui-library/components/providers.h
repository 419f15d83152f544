#pragma once
// What a window's subtree looks up instead of taking as properties: the locale and its writing
// direction, the tooltip timing, per-kind component defaults, the theme in force and whether the
// window's insets were applied. They travel on the app-wide `ProviderStack`: a provider pushes
// its entry around the layout, prepaint and paint of its subtree and restores the stack it found;
// lookups read the innermost entry that sets a value. Content drawn later and elsewhere (a
// deferred layer) captures the stack where it was built and re-enters it when drawn.
//
// Every window is rooted in one `App`: it pushes the window's entry and draws, in this order, the
// overlay layer fed by the app-wide `OverlayStore`, the toaster, and (last) the live regions.
//
// UI thread only.

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/text/shared_string.h"
#include "framework/app/app.h"
#include "framework/app/subscription.h"
#include "framework/async/channel.h"
#include "framework/element/element.h"
#include "framework/geometry/geometry.h"
#include "framework/window/window.h"
#include "ui-library/theme/design.h"
#include "ui-library/validate/locale.h"

namespace vorl::components {

// ---- Provider entries ----

// Tooltip timing: a tooltip opens after `delay`; one that opens within `skip_delay` of another
// being shown opens at once. The flags are the tooltip's fallbacks.
struct TooltipSettings {
  std::chrono::milliseconds delay{700};
  std::chrono::milliseconds skip_delay{300};
  bool skip_content_hover = false;
  bool keep_open_on_press = false;
  bool keyboard_focus_only = false;
  friend bool operator==(const TooltipSettings&, const TooltipSettings&) = default;
};

struct LocaleSetting {
  std::string tag = "en";
  bool rtl = false;
  friend bool operator==(const LocaleSetting&, const LocaleSetting&) = default;
};

// One default record per component kind, keyed by the record's type (an avatar's defaults, a
// badge's…). Components walk the entries innermost first and take each field from the innermost
// record that sets it.
class ComponentDefaults {
 public:
  template <class D>
  void set(D defaults) {
    records_[std::type_index(typeid(D))] = std::make_shared<const D>(std::move(defaults));
  }
  template <class D>
  const D* find() const {
    auto it = records_.find(std::type_index(typeid(D)));
    return it == records_.end() ? nullptr : static_cast<const D*>(it->second.get());
  }
  bool empty() const { return records_.empty(); }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<const void>> records_;
};

struct ProviderEntry {
  std::optional<TooltipSettings> tooltip;
  std::optional<LocaleSetting> locale;
  ComponentDefaults defaults;
  // A second map of the same form that no component reads; it only decides whether the entry is
  // pushed.
  ComponentDefaults other_defaults;
  bool insets_applied = false;  // the root padded itself by the window insets
};

// Whether pushing the entry changes any lookup.
bool entry_sets_something(const ProviderEntry& entry);

// The app-wide stack, outermost first; made empty on first use.
struct ProviderStack {
  std::vector<std::shared_ptr<const ProviderEntry>> entries;
  // Overrides the app-wide resolved theme while a theme provider's subtree is drawn.
  std::shared_ptr<const theme::ResolvedTheme> current_theme;
};

ProviderStack& provider_stack(fw::App& app);

// Pushes `entry` (when it sets something) and installs `theme` (when given) for as long as the
// scope lives; the end restores exactly the stack length and theme it found, also when the
// subtree pushed more.
class [[nodiscard]] ProviderScope {
 public:
  ProviderScope(fw::App& app, std::shared_ptr<const ProviderEntry> entry,
                std::shared_ptr<const theme::ResolvedTheme> theme = nullptr);
  ~ProviderScope();
  ProviderScope(const ProviderScope&) = delete;
  ProviderScope& operator=(const ProviderScope&) = delete;

  // Whether the entry went on the stack (an entry that carries nothing does not).
  bool pushed() const { return pushed_; }

 private:
  fw::App& app_;
  std::size_t length_;
  bool pushed_ = false;
  std::shared_ptr<const theme::ResolvedTheme> previous_theme_;
  std::optional<std::optional<theme::ResolvedTheme>> swapped_out_;
};

// The entry half of a provider element's scope for one phase of its child; the scope's end is the
// exit half.
ProviderScope enter_provider_scope(std::shared_ptr<const ProviderEntry> entry,
                                   std::shared_ptr<const theme::ResolvedTheme> theme, fw::App& app);

// The stack's entries and theme at one moment.
struct CapturedProviders {
  std::vector<std::shared_ptr<const ProviderEntry>> entries;
  std::shared_ptr<const theme::ResolvedTheme> current_theme;
};
CapturedProviders capture_providers(fw::App& app);

// Re-enters a captured stack for as long as the scope lives, then restores the one it found.
class [[nodiscard]] CapturedScope {
 public:
  CapturedScope(fw::App& app, const CapturedProviders& captured);
  ~CapturedScope();
  CapturedScope(const CapturedScope&) = delete;
  CapturedScope& operator=(const CapturedScope&) = delete;

 private:
  fw::App& app_;
  CapturedProviders saved_;
  std::optional<std::optional<theme::ResolvedTheme>> swapped_out_;
};

// `child` drawn with `entry` pushed and `theme` installed, through all three phases.
fw::AnyElement with_provider_scope(std::shared_ptr<const ProviderEntry> entry,
                                   std::shared_ptr<const theme::ResolvedTheme> theme,
                                   fw::AnyElement child);
// `child` prepainted and painted in the stack that was in force when it was laid out: wrap
// deferred content (overlays) in it.
fw::AnyElement captured_scope(fw::AnyElement child);

// ---- Lookups ----

// The innermost locale; "en" left to right when none is set.
LocaleSetting current_locale_tag(fw::App& app);
// The text of `key` in the innermost locale, with its placeholders filled, as a shared text.
velpra::text::SharedString translate_in_current_locale(std::string_view key,
                                                       validate::LocaleParams params,
                                                       fw::App& app);
// True when the whole tag equals one of "ar", "he", "ckb", "fa-IR", "ur", "ug-CN" ignoring ASCII
// case, or its primary subtag (before the first "-" or "_") equals the entry's byte for byte.
bool is_rtl_locale(std::string_view tag);
// The innermost tooltip settings; 700 ms, 300 ms and the flags off when none are set.
TooltipSettings tooltip_provider_config(fw::App& app);
// Calls `f(const D&)` for each entry's defaults of kind D, innermost first.
template <class D, class F>
void visit_component_defaults(fw::App& app, F&& f) {
  const auto& entries = provider_stack(app).entries;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (const D* d = (*it)->defaults.find<D>()) f(*d);
  }
}
// Zero when an entry applied the insets; else the insets the window's frame reports.
fw::Edges<float> window_insets_for_frame(fw::Window& window, fw::App& app);
// Keeps the bottom inset as element state ("safe-area-bottom"); the window draws anew when it grew.
void use_safe_area_bottom(float bottom, fw::Window& window, fw::App& app);

// ---- Overlays ----

// A record an overlay draws from; none is the empty placeholder.
using OverlayContent = std::shared_ptr<const std::any>;
// Told how an overlay closed: an answer, or none when it closed without one.
using OverlayWaiter = std::move_only_function<void(std::optional<std::any> answer, fw::App&)>;
struct OverlayStore;
// Builds an overlay's element from its content, id and open flag.
using OverlayRenderer = std::function<fw::AnyElement(
    const OverlayContent& content, std::uint64_t id, bool open, fw::Window&, fw::App&)>;

struct OverlayEntry {
  std::vector<OverlayWaiter> waiters;
  std::shared_ptr<const OverlayRenderer> renderer;
  OverlayContent content;
  OverlayContent initial_content;
  std::uint64_t id = 0;
  bool open = false;   // logically open; a closed entry stays drawn until hidden
  bool shown = false;  // drawn by the overlay providers
  bool remove_when_hidden = false;
  std::optional<std::uint64_t> window;  // the `fw::WindowHandle` id it shows in; none: every window
  std::shared_ptr<fw::Subscription> window_closed;  // ends the entry when that window closes
};

// The app-wide list of overlays; ids start at 1 and are never reused.
struct OverlayStore {
  std::uint64_t last_id = 0;
  std::vector<OverlayEntry> entries;
};

// The app-wide store, made on first use.
fw::Entity<OverlayStore> overlay_store(fw::App& app);

// Each operation is an update of the store that tells its observers.
std::uint64_t insert_overlay(fw::App& app, std::shared_ptr<const OverlayRenderer> renderer,
                             OverlayContent content, bool open, bool shown);
std::uint64_t insert_overlay_placeholder(fw::App& app,
                                         std::shared_ptr<const OverlayRenderer> renderer, bool open,
                                         bool shown);
// Replaces the content (none: back to the initial content) and marks the entry open and shown.
bool set_overlay_content(fw::App& app, std::uint64_t id, std::optional<OverlayContent> content);
// Marks the entry open and shown, with an empty content when asked, else its initial content.
bool reopen_overlay(fw::App& app, std::uint64_t id, bool empty_content);
// Clears the open flag and takes out the waiters, for the caller to call.
std::vector<OverlayWaiter> close_overlay(fw::App& app, std::uint64_t id);
// Clears the shown flag; removes the entry when it is to be removed once hidden.
bool hide_overlay(fw::App& app, std::uint64_t id);
// Appends the waiter to an open entry; hands it back for a closed or unknown id.
std::optional<OverlayWaiter> add_overlay_waiter(fw::App& app, std::uint64_t id,
                                                OverlayWaiter waiter);
// Close, tell each waiter "no answer", hide.
void dismiss_overlay(fw::App& app, std::uint64_t id);
// Close and tell each waiter `answer`.
void answer_overlay(fw::App& app, std::uint64_t id, std::any answer);
// Hides the entry and removes it.
void remove_overlay(fw::App& app, std::uint64_t id);

// Draws the store's shown overlays (those `filter` accepts) above its children, later entries on
// top; with none shown it adds no layer.
struct OverlayProvider {
  fw::ElementId id;
  std::vector<fw::AnyElement> children;
  std::function<bool(std::uint64_t id, const OverlayEntry&)> filter;
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// ---- Confirmations ----

struct ConfirmOptions {
  std::string title;
  std::optional<std::string> description;
  std::string confirm_label = "Confirm";
  std::string cancel_label = "Cancel";
  std::optional<std::string> icon;
  theme::ColorRole colour = theme::ColorRole::Primary;
  bool dismissible = true;
};

// Draws a confirmation dialog; the overlays install it at start-up.
using ConfirmDialogBuilder =
    std::function<fw::AnyElement(const ConfirmOptions&, fw::Entity<OverlayStore> store,
                                 std::uint64_t id, bool open, fw::Window&, fw::App&)>;
void set_confirm_dialog_builder(fw::App& app, ConfirmDialogBuilder builder);

// The renderer of a confirmation's overlay entry: the installed dialog for the empty placeholder,
// an empty container for any other content or with no dialog installed.
std::shared_ptr<const OverlayRenderer> confirmation_renderer(ConfirmOptions options);

struct Confirmation {
  fw::OneshotReceiver<std::optional<bool>> answer;  // true confirm, false cancel, none dismissed
  std::uint64_t id = 0;
};

// Opens a confirmation through the overlay store, shown in the window whose `fw::WindowHandle` id
// is `window`, by default the active window (every window when there is none).
Confirmation confirm(fw::App& app, ConfirmOptions options,
                     std::optional<std::uint64_t> window = std::nullopt);

// Whether a window's overlay layer draws `entry`: it belongs to that window or to none.
bool overlay_entry_in_window(const OverlayEntry& entry, fw::Window& window, fw::App& app);

// ---- Components ----

// A toaster as the root places it; the toaster itself comes with the overlays.
struct ToasterConfig {
  fw::ElementId id;
  bool drop_when_nested = false;
  std::function<fw::AnyElement(fw::Window&, fw::App&)> build;
};

// The root of a window.
struct App {
  fw::ElementId id{"app"};
  LocaleSetting locale;
  TooltipSettings tooltip;
  std::optional<ToasterConfig> toaster;
  std::vector<fw::AnyElement> children;

  App&& child(fw::AnyElement c) && {
    children.push_back(std::move(c));
    return std::move(*this);
  }
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// Builds the root's props for a locale tag: its direction follows `is_rtl_locale`.
LocaleSetting locale_setting(std::string tag);

// Gives its subtree another resolved theme; a plain container without one.
struct Theme {
  fw::ElementId id;
  std::vector<fw::AnyElement> children;
  std::optional<theme::ResolvedTheme> theme;

  Theme&& child(fw::AnyElement c) && {
    children.push_back(std::move(c));
    return std::move(*this);
  }
  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

}  // namespace vorl::components
