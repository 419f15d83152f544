/*
 * Gives router tests a simulated app, a route table they can alter and a fake set of windows that
 * records what the router asks of it. A test fills in `routes` and perhaps installs a
 * `FakeRouterWindows`, calls `make`, then uses `nav`, `go` and `advance`. These helpers run the
 * app until it is idle before they return, so a test can check results right after a call.
 */
#pragma once
// A router test fixture: a TestApp, `TestRoutes`, windows the test sets up, and helpers that
// navigate and let the app settle (header only).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/test_app.h"
#include "ui-library/router/default_error.h"
#include "ui-library/router/router.h"
#include "ui-library/router/testing/test_routes.h"
#include "ui-library/router/windows.h"

namespace vorl::router::testing {

// The test sets `open`, `active`, `stack` and `answers`; the calls fill the other fields for it to
// read.
class FakeRouterWindows final : public RouterWindows {
 public:
  std::vector<WindowId> open;
  std::optional<WindowId> active;
  std::vector<WindowId> stack;
  std::map<WindowId, std::string> titles;
  std::vector<WindowId> closed;
  std::vector<WindowId> activated;

  std::vector<WindowId> open_windows(fw::App&) override { return open; }
  std::optional<WindowId> active_window(fw::App&) override { return active; }
  std::vector<WindowId> window_stack(fw::App&) override { return stack; }
  bool set_title(WindowId w, std::string_view title, fw::App&) override {
    titles[w] = std::string(title);
    return true;
  }
  bool activate(WindowId w, fw::App&) override {
    activated.push_back(w);
    return true;
  }
  // Closing takes the window out of `open`, so a later prompt on it gives none. The stored close
  // handler is not asked; a test calls it through `close_handlers`.
  bool close(WindowId w, fw::App&) override {
    closed.push_back(w);
    std::erase(open, w);
    return true;
  }
  // Each prompt is answered a second after it shows, with the next of `answers` (none when
  // they have run out).
  std::optional<fw::Task<std::optional<std::size_t>>> prompt(WindowId w, std::string message,
                                                             std::vector<std::string> buttons,
                                                             fw::App& app) override {
    // A window that is not open gets no prompt: nothing is recorded and no answer is used up.
    if (std::find(open.begin(), open.end(), w) == open.end()) return std::nullopt;
    prompts.push_back(message);
    prompt_buttons = buttons;
    std::optional<std::size_t> answer;
    // The answer is taken when the prompt shows, not when its second is over, so overlapping
    // prompts get their answers in the order they were shown.
    if (!answers.empty()) {
      answer = answers.front();
      answers.erase(answers.begin());
    }
    return answer_later(answer, app);
  }
  void set_close_handler(WindowId w, std::function<bool(fw::App&)> handler, fw::App&) override {
    close_handlers[w] = std::move(handler);
  }
  bool open_routed_window(const Location& location, fw::App&) override {
    opened.push_back(location);
    return true;
  }

  std::vector<std::string> prompts;
  std::vector<std::string> prompt_buttons;
  std::vector<std::optional<std::size_t>> answers;
  std::vector<Location> opened;
  std::map<WindowId, std::function<bool(fw::App&)>> close_handlers;

 private:
  static fw::Task<std::optional<std::size_t>> answer_later(std::optional<std::size_t> answer,
                                                           fw::App& app) {
    // The coroutine's frame holds its own copy of `answer`, which therefore outlasts the caller's
    // local. `app` is a reference and is used only before the wait.
    auto timer = app.foreground().timer(std::chrono::seconds(1));
    co_await std::move(timer);
    co_return answer;
  }
};

inline PendingViewFactory some_pending_view() {
  return std::make_shared<const PendingViewFactory::element_type>(
      [](fw::Window&, fw::App& app) { return default_error_view(RouteError::not_found(), app); });
}

inline ErrorViewFactory some_error_view() {
  return std::make_shared<const ErrorViewFactory::element_type>(
      [](const RouteError& e, std::function<void(fw::App&)>, fw::Window&, fw::App& app) {
        return default_error_view(e, app);
      });
}

class RouterTest : public ::testing::Test {
 protected:
  // Idle does not mean loaded: the clock stands still here, so a timed load is still running when
  // this returns.
  std::shared_ptr<RouterState> make(RouterOptions options = {}) {
    if (!options.routes) options.routes = routes;
    auto made = t.update([&](fw::App& app) { return create_router_state(options, app); });
    EXPECT_TRUE(made.has_value());
    t.run_until_parked();
    return *made;
  }
  // Returns what `navigate` said at the start, not where the router ended: true can still lead to
  // a redirect or an error view.
  bool nav(RouterState& r, std::string_view href, HistoryMode mode = HistoryMode::push()) {
    bool done =
        t.update([&](fw::App& app) { return r.navigate(parse_path_location(href), mode, app); });
    t.run_until_parked();
    return done;
  }
  bool go(RouterState& r, std::int32_t step) {
    bool done = t.update([&](fw::App& app) { return r.go(step, app); });
    t.run_until_parked();
    return done;
  }
  std::string at(RouterState& r) { return fmt_location(r.location()); }
  void advance(fw::Duration d) {
    t.advance_clock(d);
    t.run_until_parked();
  }

  fw::TestApp t;
  // Routers made without routes of their own share this object, so a test's `customize` hook
  // reaches them.
  std::shared_ptr<TestRoutes> routes = std::make_shared<TestRoutes>();
};

}  // namespace vorl::router::testing
