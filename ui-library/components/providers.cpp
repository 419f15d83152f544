/*
 * Runs two kinds of app-wide state: a provider stack that holds entries only while a scope is
 * open, and an overlay store that lasts across frames. Wrapper elements open a scope separately in
 * layout, prepaint and paint, so lookups made by the subtree see the same entry and theme in each
 * phase. Changes to overlays go through one helper that updates the store and notifies, and the
 * overlay layer depends on that store. Closing an overlay hands its waiters out of the update, and
 * they are called afterwards. `App::render` joins both parts: it reads the enclosing stack first,
 * builds the root, then wraps it in its own entry.
 */
#include "ui-library/components/providers.h"

#include <algorithm>
#include <array>

#include "base/text/case_mapping.h"
#include "framework/element/div.h"
#include "framework/window/window_host.h"
#include "ui-library/components/announce.h"
#include "ui-library/query/focus.h"

namespace vorl::components {
namespace {

struct ProviderStackGlobal {
  ProviderStack stack;
};

// Installs `theme` as the app-wide resolved theme for a pass, returning what to put back.
std::optional<theme::ResolvedTheme> swap_in(fw::App& app,
                                            const std::shared_ptr<const theme::ResolvedTheme>& t) {
  // The theme is shared and const, so its value is passed on and `t` itself stays usable for the
  // stack.
  return theme::swap_resolved_theme(app, *t);
}

// Carries one entry and one theme through the three phases. Each phase ends its scope before
// returning, so siblings drawn between the phases never see them.
class ScopeElement final : public fw::Element {
 public:
  ScopeElement(std::shared_ptr<const ProviderEntry> entry,
               std::shared_ptr<const theme::ResolvedTheme> theme, fw::AnyElement child)
      : entry_(std::move(entry)), theme_(std::move(theme)), child_(std::move(child)) {}

  fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override {
    // The scope needs a name: an unnamed temporary would end at the semicolon, before the child is
    // laid out. Entry and theme are copied as shared pointers because the later phases need them
    // again.
    const ProviderScope scope = enter_provider_scope(entry_, theme_, app);
    return child_.request_layout(window, app);
  }
  void prepaint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    const ProviderScope scope = enter_provider_scope(entry_, theme_, app);
    child_.prepaint(window, app);
  }
  void paint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    const ProviderScope scope = enter_provider_scope(entry_, theme_, app);
    child_.paint(window, app);
  }

 private:
  // May be null, as may the theme; the scope then leaves that half of the stack alone.
  std::shared_ptr<const ProviderEntry> entry_;
  std::shared_ptr<const theme::ResolvedTheme> theme_;
  fw::AnyElement child_;
};

// Layout must come first: it fills `captured_`, which the two later phases re-enter. Without it
// they would run with an empty stack.
class CapturedElement final : public fw::Element {
 public:
  explicit CapturedElement(fw::AnyElement child) : child_(std::move(child)) {}

  fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override {
    // Taken anew at every layout, so a change in the enclosing providers reaches the deferred
    // child.
    captured_ = capture_providers(app);
    return child_.request_layout(window, app);
  }
  void prepaint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    CapturedScope scope(app, captured_);
    child_.prepaint(window, app);
  }
  void paint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    CapturedScope scope(app, captured_);
    child_.paint(window, app);
  }

 private:
  fw::AnyElement child_;
  CapturedProviders captured_;
};

// Re-applies the theme when the window's desktop look changes (the window draws anew then).
struct AppearanceFollower {
  fw::Subscription appearance;
};

// The query cache's view of a framework window.
class FrameworkWatchedWindow final : public query::WatchedWindow {
 public:
  // Keeps the handle and not the window, so each question looks the window up again.
  FrameworkWatchedWindow(fw::App& app, fw::WindowHandle handle) : app_(app), handle_(handle) {}
  std::uint64_t window_id() const override { return handle_.id; }
  // With no active window the optional compares unequal to the handle, which gives false.
  bool is_active() const override { return fw::active_window(app_) == handle_; }
  bool is_hidden() const override {
    auto r = fw::update_window(
        app_, handle_,
        [](fw::Window&, fw::PlatformWindow& native, fw::App&) { return native.is_hidden(); });
    // An update that yields no result counts as hidden.
    return r.value_or(true);
  }
  fw::Subscription observe_activation(std::function<void(bool, fw::App&)> callback) override {
    return fw::observe_window_activation(app_, handle_, std::move(callback));
  }
  fw::Subscription observe_hidden(std::function<void(bool, fw::App&)> callback) override {
    return fw::observe_window_hidden(app_, handle_, std::move(callback));
  }
  fw::Subscription on_release(std::function<void(fw::App&)> callback) override {
    // The notification names the window that closed, so the handle is compared before the callback
    // is told.
    return fw::on_window_closed(app_, [handle = handle_, callback = std::move(callback)](
                                          fw::WindowHandle closed, fw::App& app) {
      if (closed == handle) callback(app);
    });
  }

 private:
  fw::App& app_;
  fw::WindowHandle handle_;
};

// Reports the window's activation to the query cache once it is watched.
struct WindowWatcher {};

struct ConfirmDialogBuilderGlobal {
  ConfirmDialogBuilder build;
};

// Optional because the global is default-constructed, while the entity can only be made with the
// app at hand.
struct OverlayStoreGlobal {
  std::optional<fw::Entity<OverlayStore>> store;
};

// Runs `f` on the store inside one update and returns its result by value. Observers are notified
// even when `f` finds no entry and changes nothing.
template <class F>
auto update_store(fw::App& app, F&& f) {
  return overlay_store(app).update(app, [&](OverlayStore& store, fw::Context<OverlayStore>& cx) {
    cx.notify();
    return f(store);
  });
}

// The pointer goes into the vector, so use it only within the same update: adding or erasing an
// entry can invalidate it. Null for an unknown id.
OverlayEntry* find_entry(OverlayStore& store, std::uint64_t id) {
  for (auto& e : store.entries) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  return velpra::text::equals_ascii_case_insensitive(a, b);
}

// Without a separator the search gives `npos`, which the minimum turns into the full length:
// "fa-IR" gives "fa", "ar" stays "ar".
std::string_view primary_subtag(std::string_view tag, std::string_view separators) {
  return tag.substr(0, std::min(tag.size(), tag.find_first_of(separators)));
}

}  // namespace

// ---- Provider entries and scopes ----

bool entry_sets_something(const ProviderEntry& entry) {
  // A false `insets_applied` counts as nothing. A root sets it to true, so its entry is pushed
  // even if all else is empty.
  return entry.tooltip || entry.locale || !entry.defaults.empty() ||
         !entry.other_defaults.empty() || entry.insets_applied;
}

ProviderStack& provider_stack(fw::App& app) {
  return app.global_or_default<ProviderStackGlobal>().stack;
}

// Scopes must end in the reverse order of their start, since each one puts back the length and
// theme it found.
ProviderScope::ProviderScope(fw::App& app, std::shared_ptr<const ProviderEntry> entry,
                             std::shared_ptr<const theme::ResolvedTheme> theme)
    : app_(app) {
  ProviderStack& stack = provider_stack(app);
  // Measured before the push, so cutting back to this length also removes the scope's own entry.
  length_ = stack.entries.size();
  previous_theme_ = stack.current_theme;
  if (entry && entry_sets_something(*entry)) {
    stack.entries.push_back(std::move(entry));
    pushed_ = true;
  }
  if (theme) {
    // The swap reads `theme`, so it has to come before the pointer is moved into the stack.
    swapped_out_ = swap_in(app, theme);
    stack.current_theme = std::move(theme);
  }
}

ProviderScope enter_provider_scope(std::shared_ptr<const ProviderEntry> entry,
                                   std::shared_ptr<const theme::ResolvedTheme> theme, fw::App& app) {
  return ProviderScope(app, std::move(entry), std::move(theme));
}

ProviderScope::~ProviderScope() {
  ProviderStack& stack = provider_stack(app_);
  // The minimum keeps the resize from growing the vector, which would add null entries that
  // lookups dereference. Found at length 2, a stack of 4 is cut to 2, and a stack of 1 stays at 1.
  stack.entries.resize(std::min(stack.entries.size(), length_));
  stack.current_theme = std::move(previous_theme_);
  // The outer optional says whether this scope swapped at all. The inner one is what the swap
  // returned, and it is handed back even when empty.
  if (swapped_out_) theme::swap_resolved_theme(app_, std::move(*swapped_out_));
}

// Copies the pointers and not the entries; the shared ownership keeps the entries alive after the
// scopes that pushed them have ended.
CapturedProviders capture_providers(fw::App& app) {
  const ProviderStack& stack = provider_stack(app);
  return {stack.entries, stack.current_theme};
}

CapturedScope::CapturedScope(fw::App& app, const CapturedProviders& captured) : app_(app) {
  ProviderStack& stack = provider_stack(app);
  saved_ = {stack.entries, stack.current_theme};
  // Replaces the list instead of adding to it, so entries at the place of drawing do not show
  // through.
  stack.entries = captured.entries;
  // Compares pointers, not values: the same theme object needs no swap.
  if (captured.current_theme != stack.current_theme) {
    // Outside any theme provider the app-wide theme is the right one already.
    if (captured.current_theme) swapped_out_ = swap_in(app, captured.current_theme);
    stack.current_theme = captured.current_theme;
  }
}

CapturedScope::~CapturedScope() {
  ProviderStack& stack = provider_stack(app_);
  // The whole saved list returns, since the captured one may share nothing with it and cutting to
  // a length would not do.
  stack.entries = std::move(saved_.entries);
  stack.current_theme = std::move(saved_.current_theme);
  if (swapped_out_) theme::swap_resolved_theme(app_, std::move(*swapped_out_));
}

fw::AnyElement with_provider_scope(std::shared_ptr<const ProviderEntry> entry,
                                   std::shared_ptr<const theme::ResolvedTheme> theme,
                                   fw::AnyElement child) {
  return fw::AnyElement(ScopeElement(std::move(entry), std::move(theme), std::move(child)));
}

fw::AnyElement captured_scope(fw::AnyElement child) {
  return fw::AnyElement(CapturedElement(std::move(child)));
}

// ---- Lookups ----

LocaleSetting current_locale_tag(fw::App& app) {
  const auto& entries = provider_stack(app).entries;
  // Entries are stored outermost first, so the reverse walk meets the innermost one first.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if ((*it)->locale) return *(*it)->locale;
  }
  return {};
}

velpra::text::SharedString translate_in_current_locale(std::string_view key,
                                                       validate::LocaleParams params,
                                                       fw::App& app) {
  const LocaleSetting locale = current_locale_tag(app);
  return validate::translate_with_params(validate::lookup_locale_table(locale.tag), key, params);
}

bool is_rtl_locale(std::string_view tag) {
  static constexpr std::array<std::string_view, 6> kRtl = {"ar",    "he", "ckb",
                                                           "fa-IR", "ur", "ug-CN"};
  // "fa" and "fa_AF" match through the primary subtag of "fa-IR", and "AR" matches as a whole tag.
  // "AR-EG" does not match: its subtag "AR" is compared with "ar" byte for byte.
  const std::string_view primary = primary_subtag(tag, "-_");
  for (std::string_view entry : kRtl) {
    if (ascii_equal_ignoring_case(tag, entry)) return true;
    if (primary == primary_subtag(entry, "-")) return true;
  }
  return false;
}

LocaleSetting locale_setting(std::string tag) {
  // Worked out before the tag is moved: braces evaluate left to right, so a call inside them would
  // read a moved-from string.
  const bool rtl = is_rtl_locale(tag);
  return {std::move(tag), rtl};
}

TooltipSettings tooltip_provider_config(fw::App& app) {
  const auto& entries = provider_stack(app).entries;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    // The innermost settings are taken whole; fields are not merged with those of outer entries.
    if ((*it)->tooltip) return *(*it)->tooltip;
  }
  return {};
}

fw::Edges<float> window_insets_for_frame(fw::Window& window, fw::App& app) {
  // Any entry on the stack counts, whatever its depth. A root asks before its own entry is pushed,
  // so only an enclosing root can make the answer zero.
  for (const auto& entry : provider_stack(app).entries) {
    if (entry->insets_applied) return {};
  }
  return window.frame_insets();
}

void use_safe_area_bottom(float bottom, fw::Window& window, fw::App&) {
  const bool grew = window.with_element_state<float>(
      "safe-area-bottom", [&](std::optional<float> kept, fw::Window&) {
        // The pair is the result and the value to keep. A first call stores without a redraw, 20
        // to 34 asks for one, and 34 back to 20 is only stored.
        return std::pair{kept.has_value() && bottom > *kept, bottom};
      });
  if (grew) window.refresh();
}

// ---- Overlays ----

fw::Entity<OverlayStore> overlay_store(fw::App& app) {
  auto& holder = app.global_or_default<OverlayStoreGlobal>();
  // Made once and then shared, so every window and every caller works on the same list.
  if (!holder.store) holder.store = app.new_entity<OverlayStore>(OverlayStore{});
  return *holder.store;
}

std::uint64_t insert_overlay(fw::App& app, std::shared_ptr<const OverlayRenderer> renderer,
                             OverlayContent content, bool open, bool shown) {
  return update_store(app, [&](OverlayStore& store) {
    OverlayEntry entry;
    entry.renderer = std::move(renderer);
    // Copied before the next line moves `content` away.
    entry.initial_content = content;
    entry.content = std::move(content);
    // Incremented before use, so the first id is 1 and 0 never names a stored entry.
    entry.id = ++store.last_id;
    entry.open = open;
    entry.shown = shown;
    store.entries.push_back(std::move(entry));
    return store.last_id;
  });
}

std::uint64_t insert_overlay_placeholder(fw::App& app,
                                         std::shared_ptr<const OverlayRenderer> renderer, bool open,
                                         bool shown) {
  return insert_overlay(app, std::move(renderer), nullptr, open, shown);
}

bool set_overlay_content(fw::App& app, std::uint64_t id, std::optional<OverlayContent> content) {
  return update_store(app, [&](OverlayStore& store) {
    OverlayEntry* e = find_entry(store, id);
    if (e == nullptr) return false;
    // No value and a null content differ: no value restores the initial content, while a null
    // pointer sets the empty placeholder.
    e->content = content ? std::move(*content) : e->initial_content;
    e->open = e->shown = true;
    return true;
  });
}

bool reopen_overlay(fw::App& app, std::uint64_t id, bool empty_content) {
  return update_store(app, [&](OverlayStore& store) {
    OverlayEntry* e = find_entry(store, id);
    if (e == nullptr) return false;
    e->content = empty_content ? nullptr : e->initial_content;
    e->open = e->shown = true;
    return true;
  });
}

std::vector<OverlayWaiter> close_overlay(fw::App& app, std::uint64_t id) {
  return update_store(app, [&](OverlayStore& store) {
    OverlayEntry* e = find_entry(store, id);
    if (e == nullptr) return std::vector<OverlayWaiter>{};
    e->open = false;
    // Taking the waiters out means that a second close returns none, so each is told at most once.
    // `shown` is left alone, so the entry can still be drawn as closed.
    return std::exchange(e->waiters, {});
  });
}

bool hide_overlay(fw::App& app, std::uint64_t id) {
  return update_store(app, [&](OverlayStore& store) {
    auto it = std::find_if(store.entries.begin(), store.entries.end(),
                           [&](const OverlayEntry& e) { return e.id == id; });
    if (it == store.entries.end()) return false;
    it->shown = false;
    // Must be the last use of `it`, which the erase invalidates.
    if (it->remove_when_hidden) store.entries.erase(it);
    return true;
  });
}

std::optional<OverlayWaiter> add_overlay_waiter(fw::App& app, std::uint64_t id,
                                                OverlayWaiter waiter) {
  return update_store(app, [&](OverlayStore& store) -> std::optional<OverlayWaiter> {
    OverlayEntry* e = find_entry(store, id);
    // The waiter is move-only and captured by reference, so the explicit move is required. Handing
    // it back lets the caller still answer it.
    if (e == nullptr || !e->open) return std::move(waiter);
    e->waiters.push_back(std::move(waiter));
    return std::nullopt;
  });
}

void dismiss_overlay(fw::App& app, std::uint64_t id) {
  // The returned list lives for the whole loop and outside the store's update, so a waiter may
  // itself change the store.
  for (auto& waiter : close_overlay(app, id)) waiter(std::nullopt, app);
  hide_overlay(app, id);
}

void answer_overlay(fw::App& app, std::uint64_t id, std::any answer) {
  // `answer` is copied for each waiter. The entry stays shown until something hides it.
  for (auto& waiter : close_overlay(app, id)) waiter(answer, app);
}

void remove_overlay(fw::App& app, std::uint64_t id) {
  update_store(app, [&](OverlayStore& store) {
    // The flag must be set before the hide below, which erases only flagged entries. Waiters still
    // in the entry are destroyed without being told, so close it first when they matter.
    if (OverlayEntry* e = find_entry(store, id)) e->remove_when_hidden = true;
    return 0;
  });
  hide_overlay(app, id);
}

// Consumes the provider: its children are moved into the root.
fw::AnyElement OverlayProvider::render(fw::Window& window, fw::App& app) && {
  fw::Entity<OverlayStore> store = overlay_store(app);
  window.depend_on(store.id());
  // Copied out: a renderer may update the store.
  struct Shown {
    std::shared_ptr<const OverlayRenderer> renderer;
    OverlayContent content;
    std::uint64_t id;
    bool open;
  };
  std::vector<Shown> shown;
  for (const OverlayEntry& e : store.read(app).entries) {
    // An empty filter accepts every entry. `open` is not tested, so a closed overlay is drawn
    // until it is hidden.
    if (!e.shown || (filter && !filter(e.id, e))) continue;
    shown.push_back({e.renderer, e.content, e.id, e.open});
  }
  auto root = fw::div().id(id).size_full().relative();
  for (auto& c : children) root.child(std::move(c));
  if (!shown.empty()) {
    // Absolute with zero insets, the layer covers the root, which is made relative for this
    // purpose.
    auto layer = fw::div().absolute().inset(fw::px(0));
    for (const Shown& s : shown) {
      if (s.renderer) layer.child((*s.renderer)(s.content, s.id, s.open, window, app));
    }
    root.child(std::move(layer));
  }
  return fw::AnyElement(std::move(root));
}

// ---- Confirmations ----

void set_confirm_dialog_builder(fw::App& app, ConfirmDialogBuilder builder) {
  app.set_global(ConfirmDialogBuilderGlobal{std::move(builder)});
}

std::shared_ptr<const OverlayRenderer> confirmation_renderer(ConfirmOptions options) {
  return std::make_shared<const OverlayRenderer>(
      [options = std::move(options)](const OverlayContent& content, std::uint64_t id, bool open,
                                     fw::Window& window, fw::App& app) -> fw::AnyElement {
        // Looked up at each draw, so a dialog installed after the question was asked is still
        // used.
        const auto* builder = app.try_global<ConfirmDialogBuilderGlobal>();
        if (content || builder == nullptr || !builder->build) return fw::AnyElement(fw::div());
        return builder->build(options, overlay_store(app), id, open, window, app);
      });
}

bool overlay_entry_in_window(const OverlayEntry& entry, fw::Window& window, fw::App& app) {
  if (!entry.window) return true;
  const auto handle = fw::window_handle_of(app, window);
  // A window without a handle draws only the entries that belong to no window.
  return handle && handle->id == *entry.window;
}

Confirmation confirm(fw::App& app, ConfirmOptions options, std::optional<std::uint64_t> window) {
  if (!window) {
    if (const auto active = fw::active_window(app)) window = active->id;
  }
  // The entry is stored first because the close handler below needs its id.
  const std::uint64_t id =
      insert_overlay_placeholder(app, confirmation_renderer(std::move(options)), true, true);
  update_store(app, [&](OverlayStore& store) {
    OverlayEntry* e = find_entry(store, id);
    if (e == nullptr) return 0;
    e->window = window;
    // Its window gone, nobody can answer: the asker hears "no answer" instead of waiting forever.
    if (window) {
      // The handler keeps the id and not the entry's address, which changes when the vector grows.
      // It closes before it removes, as removal alone would drop the waiters untold.
      e->window_closed = std::make_shared<fw::Subscription>(fw::on_window_closed(
          app, [id, shown_in = *window](fw::WindowHandle closed, fw::App& a) {
            if (closed.id != shown_in) return;
            for (auto& waiter : close_overlay(a, id)) waiter(std::nullopt, a);
            remove_overlay(a, id);
          }));
    }
    return 0;
  });
  // Leaves the content null, the one case in which the confirmation renderer draws the dialog.
  reopen_overlay(app, id, true);
  auto [sender, receiver] = fw::oneshot<std::optional<bool>>();
  OverlayWaiter waiter = [sender = std::move(sender)](std::optional<std::any> answer,
                                                      fw::App&) mutable {
    std::optional<bool> flag;
    if (answer) {
      // The pointer form of the cast gives null on another type instead of throwing, so an answer
      // that is not a bool arrives as none.
      if (const bool* b = std::any_cast<bool>(&*answer)) flag = *b;
    }
    sender.send(flag);
  };
  // An observer of the updates above may already have closed the entry. The waiter is then called
  // at once, so the receiver still gets its "no answer".
  if (auto handed_back = add_overlay_waiter(app, id, std::move(waiter))) {
    (*handed_back)(std::nullopt, app);
  }
  return {std::move(receiver), id};
}

// ---- Components ----

fw::AnyElement App::render(fw::Window& window, fw::App& app) && {
  const std::string name = fw::to_string(id);
  const std::optional<fw::WindowHandle> handle = fw::window_handle_of(app, window);
  // Both keyed states take their key from the root's id, so roots with different ids keep separate
  // ones.
  window.with_keyed_state<AppearanceFollower>(
      name + "-system-appearance", app, [&](fw::Context<AppearanceFollower>&) {
        AppearanceFollower follower;
        if (handle) {
          follower.appearance = fw::observe_window_appearance(
              app, *handle, [](fw::Appearance, fw::App& a) { theme::apply_theme(a); });
        }
        return follower;
      });
  window.with_keyed_state<WindowWatcher>(name + "-query-focus", app,
                                         [&](fw::Context<WindowWatcher>&) {
                                           if (handle) {
                                             FrameworkWatchedWindow watched(app, *handle);
                                             query::watch_window(watched, app);
                                           }
                                           return WindowWatcher{};
                                         });

  // A nested root (an enclosing entry carries a locale) drops a toaster that asks for it.
  const bool nested = std::ranges::any_of(provider_stack(app).entries,
                                          [](const auto& e) { return e->locale.has_value(); });
  // `nested` is read before this root's entry is pushed; that entry sets a locale, so otherwise
  // every root would look nested.
  const bool keep_toaster = toaster && !(toaster->drop_when_nested && nested);

  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
  const fw::Edges<float> insets = window_insets_for_frame(window, app);
  const bool padded =
      insets.top != 0 || insets.right != 0 || insets.bottom != 0 || insets.left != 0;
  if (padded) use_safe_area_bottom(insets.bottom, window, app);

  auto root = fw::div()
                  .id(id)
                  .size_full()
                  .font_family(th.sans_font)
                  .line_height(fw::relative_line_height(1.5f));
  // Insets of zero on all sides leave the root without padding and background; otherwise the
  // surface colour also fills the strips under the insets.
  if (padded) {
    root.pt(fw::px(insets.top))
        .pr(fw::px(insets.right))
        .pb(fw::px(insets.bottom))
        .pl(fw::px(insets.left))
        .bg(th.surface);
  }
  // A question shows in the window it was asked for, so only there does it take focus.
  root.child(OverlayProvider{fw::ElementId(name + "-overlay-provider"), std::move(children),
                             [&window, &app](std::uint64_t, const OverlayEntry& e) {
                               return overlay_entry_in_window(e, window, app);
                             }});
  // `build` runs here, before this root's entry is pushed; what its elements look up during layout
  // and painting does see the entry.
  if (keep_toaster && toaster->build) root.child(toaster->build(window, app));
  // The live regions go last: every window draws the app's one view of them.
  root.child(live_regions_for_app(app).into_element());

  auto entry = std::make_shared<ProviderEntry>();
  entry->tooltip = tooltip;
  entry->locale = locale;
  // Set even when the insets were zero, so a root nested in this one does not pad itself again.
  entry->insets_applied = true;
  // The null theme leaves the one in force untouched.
  return with_provider_scope(std::move(entry), nullptr, fw::AnyElement(std::move(root)));
}

fw::AnyElement Theme::render(fw::Window&, fw::App&) && {
  auto root = fw::div().id(id);
  for (auto& c : children) root.child(std::move(c));
  // Without a theme no scope is made, and the subtree keeps the theme around it.
  if (!theme) return fw::AnyElement(std::move(root));
  // Copied into shared ownership because the element and any captured stack may outlive this
  // object.
  return with_provider_scope(nullptr, std::make_shared<const theme::ResolvedTheme>(*theme),
                             fw::AnyElement(std::move(root)));
}

}  // namespace vorl::components
