/*
 * Checks link activation, the navigator registry and the active-link answers against a navigator
 * that records calls and a fake URL opener. Tests run their calls inside an app update, then
 * compare the recorded calls and opened URLs with the expected ones. The fake navigator's `follow`
 * and `is_active` run the router's real rules, so these tests cover follow_link_target and
 * path_is_active too.
 */
#include "ui-library/router/links.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

#include "framework/app/test_app.h"
#include "framework/testing/fake_url_opener.h"

namespace vorl::router {
namespace {

// A router stand-in that records what links ask of it.
class FakeNavigator : public Navigator {
 public:
  // The default location is "/s/t?q=1", which is why the `Href` "u" shows up as "/s/t/u" in the
  // expected calls: the path is extended and the query dropped.
  explicit FakeNavigator(fw::App& app, Location current = {"/s/t", "q=1", ""})
      : app_(app), current_(std::move(current)) {}

  std::vector<std::string> calls;
  bool new_windows_allowed = true;
  std::optional<std::string> scheme = "web";

  // Succeeds whatever it is given, so a false result in a test comes from the link code. The
  // record tells push from the other modes, and no more.
  bool navigate(const Location& location, HistoryMode mode) override {
    calls.push_back(fmt::format("navigate {} {}", fmt_location(location),
                                mode == HistoryMode::push() ? "push" : "other"));
    return true;
  }
  bool go(std::int32_t step) override {
    calls.push_back(fmt::format("go {}", step));
    return true;
  }
  Location location() override { return current_; }
  // Recorded, unlike `location`, so that a test can tell a tracked read from a plain one.
  Location watch_location() override {
    calls.push_back("watch");
    return current_;
  }
  bool is_active(const Location& location, bool exact) override {
    return path_is_active(current_.path, location.path, exact);
  }
  bool can_go_back() override { return false; }
  bool can_go_forward() override { return false; }
  void preload_location(const Location&) override {}
  bool intent_preload_off() override { return false; }
  void preload(const LinkTarget&) override {}
  // Records the request even when it declines, so the tests can see that a new window was tried
  // first.
  bool open_in_new_window(const LinkTarget& target) override {
    calls.push_back("new window " + fmt_link_target(target));
    return new_windows_allowed;
  }
  std::optional<std::string> deep_link_scheme() override { return scheme; }
  // Uses the shared rule instead of a canned answer, so an activation shows up as the `navigate`
  // or `go` it leads to, or as a URL in the fake opener.
  bool follow(const LinkTarget& target, HistoryMode mode) override {
    return follow_link_target(*this, target, mode, app_);
  }

 private:
  fw::App& app_;
  Location current_;
};

constexpr WindowId kWindow{1};

class LinksTest : public ::testing::Test {
 protected:
  LinksTest() {
    // Each test starts with a new app that has the fake opener but no registered navigator.
    t.update([&](fw::App& app) { set_url_opener(opener.opener(), app); });
  }

  fw::TestApp t;
  fw::testing::FakeUrlOpener opener;
};

// The defaults of `LinkClick` are a left press and release by mouse without Ctrl.
const LinkClick kLeft{};
const LinkClick kKey{.keyboard = true};
const LinkClick kMiddle{.pressed = MouseButton::Middle, .released = MouseButton::Middle};
const LinkClick kCtrl{.ctrl_at_release = true};
// The button changes between press and release, so this is not a middle click and acts as a plain
// one.
const LinkClick kMiddleThenLeft{.pressed = MouseButton::Middle, .released = MouseButton::Left};
// Ctrl is read whatever the buttons were, so this still asks for a new window.
const LinkClick kMiddleThenLeftCtrl{
    .pressed = MouseButton::Middle, .released = MouseButton::Left, .ctrl_at_release = true};
const LinkClick kKeyWithCtrl{.keyboard = true, .ctrl_at_release = true};

// Each row fixes the result, the navigator's calls and the opened URLs together, so a link that
// gives the right answer by the wrong route still fails. The "ctrl declined" row also fixes the
// order: the new window is tried first, then the plain navigation.
TEST_F(LinksTest, ClickMatrixWithANavigator) {
  struct Case {
    const char* name;
    LinkTarget target;
    LinkClick click;
    bool new_windows_allowed;
    bool result;
    std::vector<std::string> calls;
    std::vector<std::string> opened;
  } cases[] = {
      {"left href", Href("u"), kLeft, true, true, {"navigate /s/t/u push"}, {}},
      {"key href", Href("u"), kKey, true, true, {"navigate /s/t/u push"}, {}},
      {"key with ctrl", Href("u"), kKeyWithCtrl, true, true, {"navigate /s/t/u push"}, {}},
      {"middle href", Href("u"), kMiddle, true, true, {"new window u"}, {}},
      {"ctrl location", Location{"/x"}, kCtrl, true, true, {"new window /x"}, {}},
      {"middle declined", Href("u"), kMiddle, false, false, {"new window u"}, {}},
      {"ctrl declined",
       Href("u"),
       kCtrl,
       false,
       true,
       {"new window u", "navigate /s/t/u push"},
       {}},
      {"middle then left", Href("u"), kMiddleThenLeft, true, true, {"navigate /s/t/u push"}, {}},
      {"middle then left, ctrl", Href("u"), kMiddleThenLeftCtrl, true, true, {"new window u"}, {}},
      {"middle external", External("https://a.example/"), kMiddle, true, false, {}, {}},
      {"ctrl external",
       External("https://a.example/"),
       kCtrl,
       true,
       true,
       {},
       {"https://a.example/"}},
      {"left external",
       External("https://a.example/"),
       kLeft,
       true,
       true,
       {},
       {"https://a.example/"}},
      {"deep link",
       External("web://app/read?x=1"),
       kLeft,
       true,
       true,
       {"navigate /app/read?x=1 push"},
       {}},
      {"history", History{-1}, kLeft, true, true, {"go -1"}, {}},
      {"middle history", History{-1}, kMiddle, true, false, {}, {}},
      {"ctrl history", History{1}, kCtrl, true, true, {"go 1"}, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The opener is shared by all rows while the navigator is made anew, so only the opener has to
    // be cleared.
    opener.clear();
    t.update([&](fw::App& app) {
      FakeNavigator nav(app);
      nav.new_windows_allowed = c.new_windows_allowed;
      // `Link{c.target}` has the source `App`, so the limit on content links plays no part in this
      // table.
      EXPECT_EQ(handle_link_activation(Link{c.target}, &nav, c.click, kWindow, app), c.result);
      EXPECT_EQ(nav.calls, c.calls);
    });
    EXPECT_EQ(opener.opened(), c.opened);
  }
}

TEST_F(LinksTest, WithoutANavigatorOnlyExternalLinksOpen) {
  t.update([&](fw::App& app) {
    // Nothing is registered for `kWindow` in this test, so the null navigator finds no
    // replacement.
    EXPECT_FALSE(handle_link_activation(Link{Href("u")}, nullptr, kLeft, kWindow, app));
    // The new window needs a navigator as well; the Ctrl click falls through to plain activation,
    // which also finds none.
    EXPECT_FALSE(handle_link_activation(Link{Location{"/x"}}, nullptr, kCtrl, kWindow, app));
    EXPECT_FALSE(activate_link_target(History{-1}, nullptr, kWindow, app));
    EXPECT_EQ(link_target_is_active(Href("u"), false, nullptr, kWindow, app), std::nullopt);
    EXPECT_TRUE(
        handle_link_activation(Link{External("mailto:someone")}, nullptr, kLeft, kWindow, app));
  });
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"mailto:someone"});
}

TEST_F(LinksTest, WithoutAnOpenerExternalLinksReportNothingDone) {
  // A separate app, because the fixture's own already has an opener installed.
  fw::TestApp bare;
  bare.update([&](fw::App& app) {
    EXPECT_FALSE(activate_link_target(External("https://a.example/"), nullptr, kWindow, app));
    FakeNavigator nav(app);
    EXPECT_FALSE(activate_link_target(External("https://a.example/"), &nav, kWindow, app));
    // "web:x" is of the navigator's scheme, so it becomes a navigation and needs no opener.
    EXPECT_TRUE(activate_link_target(External("web:x"), &nav, kWindow, app));
  });
}

// The refused rows cover different near misses: "C:x" has a one-letter scheme, "httpx" merely
// begins with an allowed one, and "WEB" differs from the app's scheme in case.
TEST_F(LinksTest, ContentLinksOpenOnlyWebMailAndTheAppsOwnScheme) {
  struct Case {
    std::string_view url;
    bool opens;
  } cases[] = {
      {"https://a.example/", true},   {"HTTP://a.example/", true},   {"mailto:someone", true},
      {"web://app/read", true},       {"file:///etc/passwd", false}, {"C:x", false},
      {"javascript:alert(1)", false}, {"httpx://a", false},          {"WEB://app", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    opener.clear();
    t.update([&](fw::App& app) {
      FakeNavigator nav(app);
      const Link link{External(c.url), LinkSource::Content};
      EXPECT_EQ(handle_link_activation(link, &nav, kLeft, kWindow, app), c.opens);
      // A Ctrl click gives the same answer, since a new window is not tried for outside URLs.
      EXPECT_EQ(handle_link_activation(link, &nav, kCtrl, kWindow, app), c.opens);
      // The same URL built by the app is followed whatever its scheme.
      EXPECT_TRUE(handle_link_activation(Link{External(c.url)}, &nav, kLeft, kWindow, app));
    });
  }
  t.update([&](fw::App& app) {
    // Without a navigator the app's scheme is unknown, so content cannot use it.
    EXPECT_FALSE(
        activate_link_target(External("web://app"), nullptr, kWindow, app, LinkSource::Content));
    // In-app targets from content are not limited.
    FakeNavigator nav(app);
    // The check on content looks at `External` targets only, so this `Href` is followed.
    EXPECT_TRUE(activate_link_target(Href("u"), &nav, kWindow, app, LinkSource::Content));
  });
}

TEST_F(LinksTest, FollowNavigatesDeepLinksWithTheGivenMode) {
  t.update([&](fw::App& app) {
    FakeNavigator nav(app);
    EXPECT_TRUE(follow_link_target(nav, External("web:page"), HistoryMode::replace(), app));
    // The same URL takes the other route once the navigator has no scheme: the first call is
    // recorded as "navigate /page other", the second adds nothing there and reaches the opener.
    nav.scheme.reset();
    EXPECT_TRUE(follow_link_target(nav, External("web:page"), HistoryMode::push(), app));
    EXPECT_EQ(nav.calls, std::vector<std::string>{"navigate /page other"});
  });
  EXPECT_EQ(opener.opened(), std::vector<std::string>{"web:page"});
}

TEST_F(LinksTest, RegistryKeepsOneNavigatorPerOpenWindow) {
  int changes = 0;
  auto sub = t.update([&](fw::App& app) {
    return app.observe_global<LinkNavigators>([&](fw::App&) { ++changes; });
  });
  t.update([&](fw::App& app) {
    auto first = std::make_shared<FakeNavigator>(app);
    // The registry gets the only strong reference by the move below, so this weak pointer shows
    // when the registry lets go.
    std::weak_ptr<Navigator> first_weak = first;
    const WindowId one{1}, two{2}, three{3};
    const WindowId open12[] = {one, two};
    register_link_navigator(one, std::move(first), open12, app);
    auto second = std::make_shared<FakeNavigator>(app);
    register_link_navigator(two, second, open12, app);
    EXPECT_EQ(window_link_navigator(two, app), second);
    EXPECT_EQ(window_link_navigator(three, app), nullptr);

    // Registers window one again, with window two still open: only the first navigator is
    // replaced.
    register_link_navigator(one, std::make_shared<FakeNavigator>(app), open12, app);
    EXPECT_TRUE(first_weak.expired());  // replaced and released

    // Window two has closed by the time three registers: its entry goes then.
    const WindowId open13[] = {one, three};
    register_link_navigator(three, std::make_shared<FakeNavigator>(app), open13, app);
    EXPECT_EQ(window_link_navigator(two, app), nullptr);
    EXPECT_NE(window_link_navigator(one, app), nullptr);
  });
  // Asks for at least one notice rather than one per registration, as all the registrations happen
  // inside a single update.
  EXPECT_GE(changes, 1);
}

TEST_F(LinksTest, ActivationFallsBackToTheWindowsNavigator) {
  t.update([&](fw::App& app) {
    // The test keeps its own reference, so it can read the recorded calls after registering the
    // navigator.
    auto nav = std::make_shared<FakeNavigator>(app);
    const WindowId open[] = {kWindow};
    register_link_navigator(kWindow, nav, open, app);
    EXPECT_TRUE(handle_link_activation(Link{Href("u")}, nullptr, kLeft, kWindow, app));
    EXPECT_TRUE(handle_link_activation(Link{Href("v")}, nullptr, kMiddle, kWindow, app));
    // Window 9 has no entry, and another window's navigator is not used in its place; the call
    // list below stays at two.
    EXPECT_FALSE(handle_link_activation(Link{Href("u")}, nullptr, kLeft, WindowId{9}, app));
    EXPECT_EQ(nav->calls, (std::vector<std::string>{"navigate /s/t/u push", "new window v"}));
  });
}

// One path, many pages told apart by the query: only the one shown is the current page.
TEST_F(LinksTest, TheCurrentPageAlsoMatchesTheLinksQuery) {
  t.update([&](fw::App& app) {
    // The page shown has three pairs. A link may name fewer of them, but one differing pair, such
    // as "tab=3", makes it another page.
    FakeNavigator nav(app, Location{"/series", "source=local&manga=x&tab=2", ""});
    const struct {
      Location link;
      bool current;
    } cases[] = {
        {{"/series", "source=local&manga=x", ""}, true},
        {{"/series", "manga=x&source=local", ""}, true},  // the order does not matter
        {{"/series", "source=local&manga=y", ""}, false},
        {{"/series", "source=local&manga=x&tab=3", ""}, false},
        {{"/series", "", ""}, true},  // no query: the path alone, as for any link
        {{"/library", "", ""}, false},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(link_target_is_current_page(c.link, &nav, kWindow, app), c.current)
          << fmt_location(c.link);
    }
    // None rather than false: an outside URL has no location to compare, even when its scheme is
    // the app's own.
    EXPECT_EQ(link_target_is_current_page(External("web:a"), &nav, kWindow, app), std::nullopt);
  });
}

TEST_F(LinksTest, ActiveLinksReadTheTrackedLocationOnlyForHrefs) {
  t.update([&](fw::App& app) {
    FakeNavigator nav(app, Location{"/a/b"});
    EXPECT_EQ(link_target_is_active(Location{"/a"}, false, &nav, kWindow, app), true);
    EXPECT_EQ(link_target_is_active(Location{"/a"}, true, &nav, kWindow, app), false);
    // A `Location` needs nothing resolved, so the tracked location has not been read so far.
    EXPECT_TRUE(nav.calls.empty());
    // An empty `Href` resolves to the current path "/a/b", so even the exact comparison holds.
    EXPECT_EQ(link_target_is_active(Href(""), true, &nav, kWindow, app), true);
    // ".." resolves to "/a", which is active only as a parent of "/a/b", hence the comparison that
    // is not exact.
    EXPECT_EQ(link_target_is_active(Href(".."), false, &nav, kWindow, app), true);
    EXPECT_EQ(nav.calls, (std::vector<std::string>{"watch", "watch"}));
    EXPECT_EQ(link_target_is_active(External("web:a/b"), false, &nav, kWindow, app), std::nullopt);
    EXPECT_EQ(link_target_is_active(History{-1}, false, &nav, kWindow, app), std::nullopt);
  });
}

}  // namespace
}  // namespace vorl::router
