/*
 * Runs the installed opener against a fake desktop that records each address and keeps its report
 * callback until the test calls it. This lets a test choose whether the answer comes at once,
 * later, or after the app has ended. The results are read back from the toast store, the captured
 * log and the router's return value.
 */
#include "app/links/desktop_links.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/import/mangadex_import.h"
#include "framework/app/test_app.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/links.h"
#include "ui-library/testing/scratch.h"

namespace velpra::ui::links {
namespace {

// A desktop that keeps each address and its report, answered when the test says.
struct HeldDesktop {
  std::vector<std::string> asked;
  std::vector<fw::platform::UrlOpenReport> reports;
  std::optional<std::string> fail_at_once;

  // The returned function points back to this object, so the object must stay in place while the
  // opener can be called. `fail_at_once` is read at each call and may be set after installing.
  DesktopOpener opener() {
    return [this](std::string_view url, fw::platform::UrlOpenReport report) {
      asked.emplace_back(url);
      // A failure at once is reported before the opener returns and its callback is not kept, so
      // `reports` stays empty in that case.
      if (fail_at_once) return report(*fail_at_once);
      reports.push_back(std::move(report));
    };
  }
};

class DesktopLinks : public ::testing::Test {
 protected:
  DesktopLinks() {
    t.update([&](fw::App& app) { install_url_opener(app, desktop.opener()); });
  }

  // Gives each toast as a pair of title and description in plain text, with an empty string for a
  // missing part.
  std::vector<std::pair<std::string, std::string>> toasts() {
    std::vector<std::pair<std::string, std::string>> out;
    const auto store = t.update(
        [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app); });
    for (const auto& toast : store.toasts) {
      out.emplace_back(
          toast.title ? vorl::components::toast_plain_text(*toast.title) : "",
          toast.description ? vorl::components::toast_plain_text(*toast.description) : "");
    }
    return out;
  }
  std::vector<std::string> warnings() {
    std::vector<std::string> out;
    for (const auto& record : log.records()) {
      // Filtering by target and level keeps other log records out of the counts the tests compare.
      if (record.target == kLinksLog && record.level == fw::log::Level::Warn)
        out.push_back(record.message);
    }
    return out;
  }

  // Declared first, so capturing starts before the app exists and ends after it is gone.
  vorl::testing::LogCapture log;
  fw::TestApp t;
  HeldDesktop desktop;
};

// No browser: xdg-open starts, then gives up; the click on "Open MangaDex settings" ends in a
// toast naming the page, and the log says why.
TEST_F(DesktopLinks, AnAddressTheDesktopGivesUpOnShowsAToastAndIsLogged) {
  t.update([](fw::App& app) { import::open_mangadex_settings(app); });
  ASSERT_EQ(desktop.asked, std::vector<std::string>{"https://mangadex.org/settings"});
  EXPECT_TRUE(toasts().empty()) << "nothing until the desktop has answered";

  // Called outside `t.update`, as a desktop's late answer would be: the opener's callback has to
  // find its own way back into the app.
  desktop.reports.at(0)(
      "xdg-open: no method available for opening 'https://mangadex.org/settings'");
  using Toast = std::pair<std::string, std::string>;
  EXPECT_EQ(toasts(),
            (std::vector<Toast>{
                {"Couldn’t open the link",
                 "Nothing on this computer could open “https://mangadex.org/settings”."}}));
  EXPECT_EQ(warnings(),
            std::vector<std::string>{
                "the desktop could not open a link url=https://mangadex.org/settings "
                "error=xdg-open: no method available for opening 'https://mangadex.org/settings'"});

  // One that opens says nothing.
  const bool handed = t.update(
      [](fw::App& app) { return vorl::router::open_external_url("https://example.com/", app); });
  // True means only that no failure had been reported when the opener returned; the desktop still
  // holds its answer at this point.
  EXPECT_TRUE(handed);
  desktop.reports.at(1)(std::nullopt);
  // Both counts stay at 1, left from the first address, so the successful one added neither a
  // toast nor a warning.
  EXPECT_EQ(toasts().size(), 1u);
  EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(DesktopLinks, AFailureAtOnceIsAlsoTheRoutersAnswer) {
  desktop.fail_at_once = "no program on the desktop opens the address";
  const bool handed = t.update([](fw::App& app) {
    return vorl::router::open_external_url("file:///home/a/My%20Manga", app);
  });
  // The report ran while `open` was still on the stack, so the failure was recorded before the
  // router got its answer.
  EXPECT_FALSE(handed);
  ASSERT_EQ(toasts().size(), 1u);
  // A folder is named by its path.
  EXPECT_EQ(toasts()[0].second, "Nothing on this computer could open “/home/a/My Manga”.");
  EXPECT_EQ(warnings().size(), 1u);
}

// The desktop may answer after the app has ended: logged, and nothing else happens.
TEST(DesktopLinksAfterTheApp, ALateAnswerAfterTheAppEndedIsOnlyLogged) {
  // The log and the desktop live outside the block, so they outlast the app and the kept report
  // can still be called.
  vorl::testing::LogCapture log;
  HeldDesktop desktop;
  {
    fw::TestApp t;
    t.update([&](fw::App& app) {
      install_url_opener(app, desktop.opener());
      static_cast<void>(vorl::router::open_external_url("https://mangadex.org/settings", app));
    });
  }
  ASSERT_EQ(desktop.reports.size(), 1u);
  desktop.reports[0]("xdg-open ended with code 3");
  // Reading the last record also shows that nothing was logged after the warning, such as a
  // complaint about the ended app.
  EXPECT_EQ(log.records().back().message,
            "the desktop could not open a link url=https://mangadex.org/settings "
            "error=xdg-open ended with code 3");
}

}  // namespace
}  // namespace velpra::ui::links
