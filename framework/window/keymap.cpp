#include "framework/window/keymap.h"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "framework/app/app.h"
#include "framework/diag/panic.h"
#include "framework/window/window.h"

namespace fw {
namespace {

struct Interceptor {
  std::uint64_t id;
  std::function<bool(const KeystrokeEvent&, Window&, App&)> f;
};

struct AppHandler {
  std::uint64_t id;
  std::string action;
  std::function<void(const Action&, Window&, App&)> f;
};

struct Listeners {
  std::vector<Interceptor> interceptors;
  std::vector<AppHandler> handlers;
  std::uint64_t next = 1;
};

// The app's actions and bindings. Listener lists are shared so that a subscription dropped after
// the app has gone finds nothing to do.
struct KeymapGlobal {
  std::vector<ActionInfo> actions;
  std::vector<KeyBinding> bindings;
  std::shared_ptr<Listeners> listeners = std::make_shared<Listeners>();
};

KeymapGlobal& keymap(App& app) { return app.global_or_default<KeymapGlobal>(); }

bool valid_action_name(std::string_view name) {
  auto sep = name.find("::");
  if (sep == std::string_view::npos || sep == 0 || sep + 2 >= name.size()) return false;
  auto ns = name.substr(0, sep);
  auto type = name.substr(sep + 2);
  auto lower_word = [](char c) {
    return std::islower(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c)) || c == '_';
  };
  if (!std::all_of(ns.begin(), ns.end(), lower_word)) return false;
  if (!std::isupper(static_cast<unsigned char>(type[0]))) return false;
  return std::all_of(type.begin(), type.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

bool set_modifier(Modifiers& m, std::string_view name) {
  if (name == "ctrl" || name == "control" || name == "secondary") {
    m.control = true;
  } else if (name == "alt") {
    m.alt = true;
  } else if (name == "shift") {
    m.shift = true;
  } else if (name == "platform" || name == "super" || name == "cmd" || name == "win") {
    m.platform = true;
  } else if (name == "fn") {
    m.function = true;
  } else {
    return false;
  }
  return true;
}

bool known_key(std::string_view key) {
  static constexpr std::string_view kNamed[] = {
      "space",  "escape",   "enter", "tab",  "backspace", "delete", "insert", "home",    "end",
      "pageup", "pagedown", "up",    "down", "left",      "right",  "back",   "forward", "menu"};
  if (std::find(std::begin(kNamed), std::end(kNamed), key) != std::end(kNamed)) return true;
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f') {
    int n = 0;
    for (char c : key.substr(1)) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24;
  }
  // One printable ASCII character that is not an upper-case letter (keys carry no shift layer).
  return key.size() == 1 && std::isprint(static_cast<unsigned char>(key[0])) &&
         !std::isupper(static_cast<unsigned char>(key[0])) && key[0] != ' ';
}

}  // namespace

std::string KeystrokeError::display() const {
  return fmt::format("cannot read the keystroke \"{}\": {}", text, reason);
}

std::expected<Keystroke, KeystrokeError> parse_keystroke(std::string_view text) {
  auto fail = [&](std::string reason) {
    return std::unexpected(KeystrokeError{std::string(text), std::move(reason)});
  };
  if (text.empty()) return fail("it is empty");
  Keystroke k;
  std::string_view rest = text;
  // Modifiers come first, each followed by "-"; what is left is the key ("-" itself may be it).
  while (true) {
    auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) break;
    auto name = rest.substr(0, dash);
    if (!set_modifier(k.modifiers, name)) return fail(fmt::format("unknown modifier \"{}\"", name));
    rest = rest.substr(dash + 1);
  }
  if (!known_key(rest)) return fail(fmt::format("unknown key \"{}\"", rest));
  k.key = std::string(rest);
  return k;
}

std::string keystroke_text(const Keystroke& k) {
  std::string out;
  if (k.modifiers.control) out += "ctrl-";
  if (k.modifiers.alt) out += "alt-";
  if (k.modifiers.shift) out += "shift-";
  if (k.modifiers.platform) out += "platform-";
  if (k.modifiers.function) out += "fn-";
  return out + k.key;
}

std::string keystroke_label(const Keystroke& k) {
  std::string out;
  if (k.modifiers.control) out += "Ctrl+";
  if (k.modifiers.alt) out += "Alt+";
  if (k.modifiers.shift) out += "Shift+";
  if (k.modifiers.platform) out += "Super+";
  if (k.modifiers.function) out += "Fn+";
  std::string key = k.key;
  if (key.size() == 1) {
    key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  } else if (!key.empty()) {
    if (key == "pageup")
      key = "PageUp";
    else if (key == "pagedown")
      key = "PageDown";
    else if (key[0] == 'f' && std::isdigit(static_cast<unsigned char>(key[1])))
      key[0] = 'F';
    else
      key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
  }
  return out + key;
}

void register_action(App& app, std::string name, std::string documentation) {
  if (!valid_action_name(name)) {
    diag::panic(fmt::format("the action name \"{}\" is not namespace::Name", name));
  }
  auto& km = keymap(app);
  for (const auto& a : km.actions) {
    if (a.name == name) diag::panic(fmt::format("the action {} is registered twice", name));
  }
  km.actions.push_back({std::move(name), std::move(documentation)});
}

void register_actions(App& app, std::span<const ActionInfo> actions) {
  for (const auto& a : actions) register_action(app, a.name, a.documentation);
}

std::vector<ActionInfo> registered_actions(App& app) { return keymap(app).actions; }

bool is_action_registered(App& app, std::string_view name) {
  const auto& list = keymap(app).actions;
  return std::any_of(list.begin(), list.end(), [&](const ActionInfo& a) { return a.name == name; });
}

void bind_keys(App& app, std::span<const KeyBindingText> bindings) {
  for (const auto& b : bindings) {
    auto keystroke = parse_keystroke(b.keystroke);
    if (!keystroke) diag::panic(keystroke.error().display());
    if (!is_action_registered(app, b.action)) {
      diag::panic(
          fmt::format("the key binding \"{}\" names the unknown action {}", b.keystroke, b.action));
    }
    keymap(app).bindings.push_back({std::move(*keystroke), Action{b.action}, b.context});
  }
}

std::vector<KeyBinding> bindings_for(App& app, const Keystroke& keystroke,
                                     std::span<const std::string> contexts) {
  // Depth of a binding's context on the path: none is shallowest; not on the path: no match.
  struct Ranked {
    int depth;
    std::size_t order;
  };
  std::vector<std::pair<Ranked, const KeyBinding*>> found;
  const auto& all = keymap(app).bindings;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& b = all[i];
    if (!b.keystroke.matches(keystroke)) continue;
    int depth = -1;
    if (b.context) {
      auto at = std::find(contexts.rbegin(), contexts.rend(), *b.context);
      if (at == contexts.rend()) continue;
      depth = static_cast<int>(contexts.rend() - at) - 1;
    }
    found.push_back({{depth, i}, &b});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.depth != b.first.depth) return a.first.depth > b.first.depth;
    return a.first.order > b.first.order;
  });
  std::vector<KeyBinding> out;
  out.reserve(found.size());
  for (const auto& [rank, b] : found) out.push_back(*b);
  return out;
}

std::vector<KeyBinding> bindings_of(App& app, std::string_view action) {
  std::vector<KeyBinding> out;
  for (const auto& b : keymap(app).bindings) {
    if (b.action.name == action) out.push_back(b);
  }
  return out;
}

Subscription intercept_keystrokes(
    App& app, std::function<bool(const KeystrokeEvent&, Window&, App&)> interceptor) {
  auto list = keymap(app).listeners;
  auto id = list->next++;
  list->interceptors.push_back({id, std::move(interceptor)});
  return Subscription([weak = std::weak_ptr<Listeners>(list), id] {
    if (auto l = weak.lock()) {
      std::erase_if(l->interceptors, [&](const Interceptor& i) { return i.id == id; });
    }
  });
}

Subscription on_app_action(App& app, std::string action,
                           std::function<void(const Action&, Window&, App&)> handler) {
  auto list = keymap(app).listeners;
  auto id = list->next++;
  list->handlers.push_back({id, std::move(action), std::move(handler)});
  return Subscription([weak = std::weak_ptr<Listeners>(list), id] {
    if (auto l = weak.lock()) {
      std::erase_if(l->handlers, [&](const AppHandler& h) { return h.id == id; });
    }
  });
}

namespace detail {

bool run_keystroke_interceptors(App& app, const KeystrokeEvent& event, Window& window) {
  auto list = keymap(app).listeners;
  // A copy: an interceptor may drop its own subscription.
  auto interceptors = list->interceptors;
  for (const auto& i : interceptors) {
    if (i.f(event, window, app)) return true;
  }
  return false;
}

bool run_app_action_handlers(App& app, const Action& action, Window& window) {
  auto list = keymap(app).listeners;
  auto handlers = list->handlers;
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
    if (it->action != action.name) continue;
    window.begin_action_handler();
    it->f(action, window, app);
    if (!window.end_action_handler()) return true;
  }
  return false;
}

}  // namespace detail

}  // namespace fw
