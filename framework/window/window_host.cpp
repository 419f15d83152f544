/*
 * Keeps a per-app registry of open windows and connects each native window to the framework window
 * that draws its content. Opening a window builds both halves and puts them in the registry, then
 * attaches callbacks that carry only a weak app pointer and the window's id. A native event looks
 * its window up again by that id, runs inside an app update, and changes the framework window,
 * draws, or notifies observers. Closing by code and closing by the platform both end in the same
 * removal step, which does nothing the second time.
 */
#include "framework/window/window_host.h"

#include <algorithm>

#include "framework/app/detail/subscriber_set.h"
#include "framework/asset/asset_cache.h"
#include "framework/window/frame_capture.h"

namespace fw {
namespace {

struct Host {
  WindowHandle handle;
  // The window asks the native one for frames, so it goes first.
  std::unique_ptr<PlatformWindow> native;
  // Members are destroyed in reverse order, so this window dies before the native one. The
  // callbacks installed in open_window hold a raw pointer to the native window and rely on that
  // order.
  std::unique_ptr<Window> window;
  std::function<bool(App&)> close_handler;
  // Set by remove_window before the native close starts. From then on lookups by window,
  // find_window and further close requests treat the window as gone, though it may still be in the
  // list.
  bool closing = false;
};

using Id = std::uint64_t;

// One registry exists per App, stored as an app global. Windows are referred to by id rather than
// by pointer outside `hosts`, so a late event or an old handle finds nothing instead of a dead
// object.
struct WindowRegistry {
  PlatformWindowFactory factory;
  std::shared_ptr<TextMeasurer> text_measurer;
  std::vector<std::shared_ptr<Host>> hosts;  // in opening order
  // Holds an id at most once, and only for windows that have been active. Losing activation does
  // not remove an id; forget does.
  std::vector<Id> stack;                     // most recently active first
  std::function<DesktopLook()> desktop_look;
  bool reduced_motion = false;
  // Ids only count up from 1 and are not reused, so a handle kept after its window closed cannot
  // come to mean a newer window.
  Id next_id = 1;
  // Every subscriber sits under the one key 0, because a close is announced to all of them. The
  // sets below are keyed by window id instead.
  std::shared_ptr<detail::SubscriberSet<int, std::hash<int>, WindowHandle, App&>> closed =
      std::make_shared<detail::SubscriberSet<int, std::hash<int>, WindowHandle, App&>>();
  std::shared_ptr<detail::SubscriberSet<Id, std::hash<Id>, App&>> bounds =
      std::make_shared<detail::SubscriberSet<Id, std::hash<Id>, App&>>();
  std::shared_ptr<detail::SubscriberSet<Id, std::hash<Id>, bool, App&>> activation =
      std::make_shared<detail::SubscriberSet<Id, std::hash<Id>, bool, App&>>();
  std::shared_ptr<detail::SubscriberSet<Id, std::hash<Id>, bool, App&>> hidden =
      std::make_shared<detail::SubscriberSet<Id, std::hash<Id>, bool, App&>>();
  std::shared_ptr<detail::SubscriberSet<Id, std::hash<Id>, Appearance, App&>> appearance =
      std::make_shared<detail::SubscriberSet<Id, std::hash<Id>, Appearance, App&>>();
};

WindowRegistry& registry(App& app) { return app.global_or_default<WindowRegistry>(); }

// Returns a shared pointer, so the Host stays alive for the caller even if the code it runs
// removes the window from the list. Null means the id is unknown or already forgotten.
std::shared_ptr<Host> find_host(App& app, Id id) {
  auto& hosts = registry(app).hosts;
  auto found =
      std::find_if(hosts.begin(), hosts.end(), [&](const auto& h) { return h->handle.id == id; });
  return found == hosts.end() ? nullptr : *found;
}

// Runs `f(App&, Host&)` in an update, if the app and the window are still there.
template <class F>
void with_host(const std::weak_ptr<App>& weak, Id id, F&& f) {
  auto app = weak.lock();
  if (!app || app->shutting_down()) return;
  app->update([&](App& a) {
    if (auto host = find_host(a, id)) f(a, *host);
  });
}

// Presses, releases and a pointer gesture's begin and end; moves are left to the next frame,
// which catches up with the pointer.
bool changes_gesture(const PlatformInput& input) {
  if (auto* gesture = std::get_if<PointerGestureEvent>(&input)) {
    return gesture->phase != PointerGestureEvent::Phase::Update;
  }
  return std::holds_alternative<MouseDownEvent>(input) ||
         std::holds_alternative<MouseUpEvent>(input);
}

void draw_frame(App& app, Host& host, bool exposed) {
  // Content left out of view is built while a screen reader listens.
  host.window->set_accessibility_active(host.native->screen_reader_listening());
  // Read before drawing and kept, since the later steps depend on whether this call drew. An
  // exposed window with nothing to redraw presents its existing scene again; with neither
  // condition, nothing is presented.
  bool drew = host.window->needs_draw();
  if (drew) host.window->draw(app);
  if (drew || exposed) host.native->present(host.window->scene());
  if ((drew || exposed) && host.native->wants_accessibility()) {
    host.native->update_accessibility(host.window->accessibility_tree());
  }
  // What the frame before held goes once this one is on screen, and then the pictures the new
  // frame no longer draws.
  host.window->release_spent();
  if (drew) release_unused_assets(app);
}

// The window is gone: it leaves the lists, its observers hear it, its objects go on a later turn
// (the native window may be inside its own event handler now).
void forget(App& app, Id id) {
  auto& reg = registry(app);
  auto found = std::find_if(reg.hosts.begin(), reg.hosts.end(),
                            [&](const auto& h) { return h->handle.id == id; });
  // Makes a second call harmless: remove_window calls this after the native close, which may
  // already have led here through the closed event.
  if (found == reg.hosts.end()) return;
  std::shared_ptr<Host> host = *found;
  reg.hosts.erase(found);
  std::erase(reg.stack, id);
  // Runs after the window has left both lists, so a callback that asks for the open windows no
  // longer sees it. The handle is still readable because `host` holds the object.
  reg.closed->emit(0, host->handle, app);
  reg.bounds->remove_key(id);
  reg.activation->remove_key(id);
  reg.hidden->remove_key(id);
  reg.appearance->remove_key(id);
  app.foreground().spawn([host]() -> Task<void> { co_return; }).detach();
}

// The callbacks are stored in the native window, which Host owns. Capturing the Host in them would
// form a cycle that keeps it alive, hence the weak app and the id. Callbacks that return a value
// start from a default, which stands when the app or window is gone.
PlatformWindowEvents events_for(App& app, Id id) {
  std::weak_ptr<App> weak = app.weak_from_this();
  PlatformWindowEvents ev;
  ev.frame = [weak, id](bool exposed) {
    with_host(weak, id, [&](App& a, Host& h) { draw_frame(a, h, exposed); });
  };
  ev.resized = [weak, id](Size size, float scale) {
    with_host(weak, id, [&](App&, Host& h) {
      h.window->set_viewport_size(size);
      h.window->set_scale_factor(scale);
    });
  };
  ev.moved_or_mode_changed = [weak, id] {
    with_host(weak, id, [&](App& a, Host& h) {
      // Layout may depend on the mode (a full-screen reader hides its chrome).
      h.window->refresh();
      registry(a).bounds->emit(id, a);
    });
  };
  ev.active_changed = [weak, id](bool active) {
    with_host(weak, id, [&](App& a, Host& h) {
      auto& reg = registry(a);
      h.window->set_window_active(active);
      // A client-drawn title bar dims with the window.
      if (h.native->decorations() == WindowDecorations::Client) h.window->refresh();
      // Moves the id to the front without duplicating it: with a stack of 3, 1, 2, activating 2
      // gives 2, 3, 1. Deactivation leaves the order alone, so the last active window stays first.
      if (active) {
        std::erase(reg.stack, id);
        reg.stack.insert(reg.stack.begin(), id);
      }
      reg.activation->emit(id, active, a);
    });
  };
  ev.hidden_changed = [weak, id](bool hidden) {
    with_host(weak, id, [&](App& a, Host&) { registry(a).hidden->emit(id, hidden, a); });
  };
  ev.appearance_changed = [weak, id](Appearance look) {
    with_host(weak, id, [&](App& a, Host& h) {
      h.window->refresh();
      registry(a).appearance->emit(id, look, a);
    });
  };
  ev.should_close = [weak, id] {
    // With no handler, or no window to ask, the close goes ahead. This only answers the question;
    // the registry changes when the closed event arrives.
    bool close = true;
    with_host(weak, id, [&](App& a, Host& h) {
      if (h.close_handler) close = h.close_handler(a);
    });
    return close;
  };
  ev.closed = [weak, id] {
    auto app = weak.lock();
    // Tests ended() where with_host tests shutting_down(), so windows that close while the app is
    // shutting down are still removed and announced.
    if (!app || app->ended()) return;
    app->update([&](App& a) { forget(a, id); });
  };
  ev.pointer_moved = [weak, id](std::optional<Point> at) {
    with_host(weak, id, [&](App&, Host& h) {
      h.window->set_mouse_position(at);
      // The pointer takes the look of the topmost hitbox under it that asks for one.
      Cursor cursor = h.window->window_cursor().value_or(Cursor::Arrow);
      // A cursor set for the whole window wins over the hitboxes. Hitboxes without a cursor are
      // passed over, so the one beneath can decide; if none asks, or the pointer has left, the
      // arrow stays.
      if (at && !h.window->window_cursor()) {
        const auto& boxes = h.window->hitboxes();
        for (HitboxId hit : h.window->hit_test(*at)) {
          auto found = std::find_if(boxes.begin(), boxes.end(),
                                    [&](const Hitbox& b) { return b.id == hit; });
          if (found != boxes.end() && found->cursor) {
            cursor = *found->cursor;
            break;
          }
        }
      }
      h.native->set_cursor(cursor);
    });
  };
  ev.accessibility_action = [weak, id](const accessibility::NodeKey& key,
                                       const accessibility::Action& action) {
    bool done = false;
    with_host(weak, id, [&](App& a, Host& h) {
      done = h.window->perform_accessibility_action(key, action, a);
    });
    return done;
  };
  ev.input = [weak, id](const PlatformInput& input) {
    bool handled = false;
    with_host(weak, id, [&](App& a, Host& h) {
      // Listeners belong to the last drawn frame: a press that changed what listens (a drag
      // starting, a gesture arming) must be drawn before its release arrives, or a
      // quick gesture within one frame would meet the old listeners and be lost.
      const bool moved = h.window->move_pointer_to_press(input);
      if ((moved || changes_gesture(input)) && h.window->needs_draw()) {
        draw_frame(a, h, false);
        // What that frame tells (the pointer's entering what it is over) comes before the press.
        a.flush_queued_effects();
      }
      handled = h.window->dispatch_event(input, a);
    });
    return handled;
  };
  ev.ime_update = [weak, id](const ImeUpdate& update) {
    bool done = false;
    with_host(weak, id, [&](App&, Host& h) {
      if (auto* handler = h.window->input_handler()) {
        apply_ime_update(*handler, update);
        done = true;
      }
    });
    return done;
  };
  ev.ime_state = [weak, id] {
    std::optional<ImeState> state;
    with_host(weak, id, [&](App&, Host& h) {
      if (auto* handler = h.window->input_handler()) state = query_ime_state(*handler);
    });
    return state;
  };
  // Only reads, so it looks the window up directly instead of opening an app update.
  ev.control_area_at = [weak, id](Point at) {
    std::optional<WindowControlArea> area;
    auto app = weak.lock();
    if (!app) return area;
    if (auto host = find_host(*app, id)) area = host->window->window_control_area_at(at);
    return area;
  };
  return ev;
}

}  // namespace

std::string WindowError::display() const {
  switch (kind) {
    case Kind::NoPlatform:
      return "no window platform is installed";
    case Kind::PlatformFailed:
      return "the window could not be opened: " + detail;
  }
  // Reached only if `kind` holds a value outside the listed ones.
  return detail;
}

// Replaces what later open_window calls use. Windows already open are not touched.
void install_window_platform(App& app, PlatformWindowFactory factory,
                             std::shared_ptr<TextMeasurer> text_measurer) {
  auto& reg = registry(app);
  reg.factory = std::move(factory);
  reg.text_measurer = std::move(text_measurer);
}

std::expected<WindowHandle, WindowError> open_window(App& app, WindowOpenOptions options,
                                                     RootViewFactory root) {
  auto& reg = registry(app);
  if (!reg.factory) return std::unexpected(WindowError{WindowError::Kind::NoPlatform, {}});
  auto native = reg.factory(options);
  if (!native) return std::unexpected(native.error());
  auto host = std::make_shared<Host>();
  // The id is taken only after the factory succeeded, so a failed open leaves the registry
  // unchanged.
  host->handle = WindowHandle{reg.next_id++};
  host->native = std::move(*native);
  WindowOptions wo;
  wo.viewport = host->native->content_size();
  wo.scale_factor = host->native->scale_factor();
  wo.text_measurer = reg.text_measurer;
  host->window = std::make_unique<Window>(app, wo);
  host->window->release_spent_after_present(true);
  PlatformWindow* native_ptr = host->native.get();
  host->window->on_invalidate([native_ptr] { native_ptr->request_frame(); });
  host->window->on_drawn_ahead(
      [native_ptr](std::span<const Primitive> primitives, std::span<const Bounds> clips) {
        native_ptr->prepare_ahead(primitives, clips);
      });
  auto [interval, distance] = host->native->double_click();
  host->window->set_double_click(interval, distance);
  host->window->set_window_active(host->native->is_active());
  // Must come before the events are attached and the root is built: both can lead to a lookup by
  // id, which would find nothing if the host were not listed yet.
  reg.hosts.push_back(host);
  // The events are not attached yet, so a window that is already active has to be entered in the
  // stack here.
  if (host->native->is_active()) reg.stack.insert(reg.stack.begin(), host->handle.id);
  host->native->set_events(events_for(app, host->handle.id));
  host->window->set_root(root(*host->window, app));
  host->native->request_frame();
  return host->handle;
}

void install_desktop_look(App& app, std::function<DesktopLook()> reader) {
  registry(app).desktop_look = std::move(reader);
}

// The reader is called on each request and nothing is cached. Without a reader the result is a
// default DesktopLook.
DesktopLook desktop_look(App& app) {
  auto& reader = registry(app).desktop_look;
  return reader ? reader() : DesktopLook{};
}

bool reduced_motion(App& app) { return registry(app).reduced_motion; }

void set_reduced_motion(App& app, bool on) { registry(app).reduced_motion = on; }

void refresh_windows(App& app) {
  // A copy: a refresh must not see the list change under it.
  auto hosts = registry(app).hosts;
  for (const auto& host : hosts) host->window->refresh();
}

std::vector<WindowHandle> windows(App& app) {
  std::vector<WindowHandle> out;
  for (const auto& h : registry(app).hosts) out.push_back(h->handle);
  return out;
}

std::shared_ptr<TextSystem> installed_text_system(App& app) {
  return std::dynamic_pointer_cast<TextSystem>(registry(app).text_measurer);
}

// Matches by address, since a Window is not asked for its id. Nullopt covers both an unlisted
// window and one that is closing.
std::optional<WindowHandle> window_handle_of(App& app, const Window& window) {
  for (const auto& h : registry(app).hosts) {
    if (h->window.get() == &window && !h->closing) return h->handle;
  }
  return std::nullopt;
}

PlatformWindow* platform_window_of(App& app, const Window& window) {
  for (const auto& h : registry(app).hosts) {
    if (h->window.get() == &window && !h->closing) return h->native.get();
  }
  return nullptr;
}

// Renders the scene the window already holds, at its current size and scale, and does not draw
// first. Support is optional: the native window must also implement FrameCapture.
std::expected<RgbaImage, std::string> capture_window_frame(App& app, const Window& window) {
  PlatformWindow* native = platform_window_of(app, window);
  if (!native) return std::unexpected(std::string("the window has no native window"));
  auto* capture = dynamic_cast<FrameCapture*>(native);
  if (!capture) {
    return std::unexpected(std::string("this window cannot render its frame off-screen"));
  }
  return capture->capture_frame(window.scene(), window.viewport_size(), window.scale_factor());
}

// Asks the native windows rather than taking the front of the stack, which still names the last
// active window when none is active now.
std::optional<WindowHandle> active_window(App& app) {
  for (const auto& h : registry(app).hosts) {
    if (h->native->is_active()) return h->handle;
  }
  return std::nullopt;
}

// With windows 1, 2, 3 open and only 3 ever activated, the result is 3, 1, 2.
std::vector<WindowHandle> window_stack(App& app) {
  auto& reg = registry(app);
  std::vector<WindowHandle> out;
  for (Id id : reg.stack) out.push_back({id});
  // Windows never activated come last, in opening order.
  for (const auto& h : reg.hosts) {
    if (std::find(reg.stack.begin(), reg.stack.end(), h->handle.id) == reg.stack.end()) {
      out.push_back(h->handle);
    }
  }
  return out;
}

// Closes without consulting the close handler; request_close is the path that asks. The flag goes
// up before the native close, so a nested call made during it returns at once.
void remove_window(App& app, WindowHandle handle) {
  auto host = find_host(app, handle.id);
  if (!host || host->closing) return;
  host->closing = true;
  host->native->close();
  forget(app, handle.id);
}

// Replaces any earlier handler, and an empty function removes the veto. An unknown handle is
// ignored.
void set_close_handler(App& app, WindowHandle handle, std::function<bool(App&)> handler) {
  if (auto host = find_host(app, handle.id)) host->close_handler = std::move(handler);
}

bool request_close(App& app, WindowHandle handle) {
  auto host = find_host(app, handle.id);
  if (!host || host->closing) return false;
  if (host->close_handler && !host->close_handler(app)) return false;
  // If the handler already closed the window itself and returned true, this finds nothing to do
  // and the result is still true.
  remove_window(app, handle);
  return true;
}

Subscription on_window_closed(App& app, std::function<void(WindowHandle, App&)> callback) {
  return registry(app).closed->insert(0, [f = std::move(callback)](WindowHandle h, App& a) {
    f(h, a);
    return true;
  });
}

// Called from the moved_or_mode_changed event, after the window was marked for refresh. As with
// the other per-window observers, forget drops the subscription's entry when the window goes.
Subscription observe_window_bounds(App& app, WindowHandle handle, std::function<void(App&)> f) {
  return registry(app).bounds->insert(handle.id, [f = std::move(f)](App& a) {
    f(a);
    return true;
  });
}

Subscription observe_window_activation(App& app, WindowHandle handle,
                                       std::function<void(bool, App&)> f) {
  return registry(app).activation->insert(handle.id, [f = std::move(f)](bool v, App& a) {
    f(v, a);
    return true;
  });
}

Subscription observe_window_hidden(App& app, WindowHandle handle,
                                   std::function<void(bool, App&)> f) {
  return registry(app).hidden->insert(handle.id, [f = std::move(f)](bool v, App& a) {
    f(v, a);
    return true;
  });
}

Subscription observe_window_appearance(App& app, WindowHandle handle,
                                       std::function<void(Appearance, App&)> f) {
  return registry(app).appearance->insert(handle.id, [f = std::move(f)](Appearance v, App& a) {
    f(v, a);
    return true;
  });
}

namespace detail {
// The pair holds plain pointers that do not keep the window alive, so look it up again by handle
// rather than storing it.
std::optional<WindowPair> find_window(App& app, WindowHandle handle) {
  auto host = find_host(app, handle.id);
  if (!host || host->closing) return std::nullopt;
  return WindowPair{host->window.get(), host->native.get()};
}
}  // namespace detail

}  // namespace fw
