#include "app/app_update/update_views.h"

#include <gtest/gtest.h>

#include "app/settings/persisted.h"
#include "framework/app/test_app.h"
#include "src/testing/storage/test_database.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::app_update {
namespace {

using Kind = UpdateState::Kind;
constexpr std::int64_t kViewsNow = 1'800'000'000;

SharedRelease release_with(std::string date, std::optional<std::uint64_t> build_size) {
  Release r{.version = "0.4.0", .date = std::move(date)};
  if (build_size) {
    r.builds.emplace("linux-x64", Build{*url::parse("https://r.example/velpra"), *build_size, "s"});
  }
  return std::make_shared<const Release>(std::move(r));
}

TEST(UpdateStatusLine, SaysWhatTheUpdaterIsDoing) {
  const auto r = release_with("", 10);
  struct Case {
    UpdateState state;
    bool feed;
    std::int64_t last_check;
    std::string_view line;
  };
  const Case cases[] = {
      {UpdateState::of(Kind::Idle), true, 0, "Not checked yet."},
      {UpdateState::of(Kind::Idle), true, -5, "Not checked yet."},
      {UpdateState::of(Kind::Idle), true, kViewsNow - 7'200, "Last checked 2 hours ago."},
      {UpdateState::of(Kind::UpToDate), true, 0, "You're up to date. Last checked never."},
      {UpdateState::of(Kind::Checking), true, 0, "Looking for updates\u2026"},
      {UpdateState::of(Kind::Available, r), true, 0, "Velpra 0.4.0 is available."},
      {UpdateState::downloading(r, 1, 10), true, 0, "Downloading the update\u2026"},
      {UpdateState::of(Kind::ReadyToRestart, r), true, 0, "Velpra 0.4.0 starts when you restart."},
      {UpdateState::of(Kind::JustUpdated, r), true, 0, "Just updated."},
      {UpdateState::failed("The release feed couldn't be reached.", nullptr), true, 0,
       "The release feed couldn't be reached."},
      {UpdateState::of(Kind::Available, r), false, 0, kNoFeedText},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update_status_line(c.state, c.feed, c.last_check, kViewsNow), c.line);
  }
}

TEST(LastCheckText, NeverOrHowLongAgoWithoutOverflow) {
  EXPECT_EQ(last_check_text(0, kViewsNow), "never");
  EXPECT_EQ(last_check_text(kViewsNow - 7'200, kViewsNow), "2 hours ago");
  // A hand-edited minimum must not overflow the subtraction.
  EXPECT_FALSE(last_check_text(std::numeric_limits<std::int64_t>::min(), kViewsNow).empty());
}

TEST(UpdateDialogTexts, TitleAndMetaLineFollowTheState) {
  struct Case {
    UpdateState state;
    std::string_view title, meta;
  };
  const Case cases[] = {
      {UpdateState::of(Kind::Available, release_with("2025-07-01", 12'582'912)),
       "Velpra 0.4.0 is here", "You have 0.3.1 \u00b7 Released 2025-07-01 \u00b7 12 MB"},
      {UpdateState::of(Kind::Available, release_with("", std::nullopt)), "Velpra 0.4.0 is here",
       "You have 0.3.1"},
      {UpdateState::of(Kind::JustUpdated, release_with("", std::nullopt)),
       "What's new in Velpra 0.4.0", ""},
      {UpdateState::failed("x", release_with("d", 1'572'864)), "Velpra 0.4.0 is here",
       "You have 0.3.1 \u00b7 Released d \u00b7 2 MB"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update_dialog_title(c.state), c.title);
    EXPECT_EQ(update_meta_line(c.state, "0.3.1"), c.meta);
  }
}

TEST(SetAutomaticChecks, ChangesOnlyThatField) {
  fw::TestApp t;
  storage::testing::TempFolder folder;
  vorl::use::set_storage_folder(t.app(), folder.path());
  const settings::UpdatePrefs before{.automatic = true,
                                     .last_check = 42,
                                     .skipped = "0.3.9",
                                     .installed = velpra::settings::Installed{"0.3.1", "d", "n"}};
  t.update([&](fw::App& app) {
    settings::persisted_app_update_prefs(app).set(before, app);
    set_automatic_checks(false, app);
  });
  auto after = t.update(
      [](fw::App& app) { return settings::persisted_app_update_prefs(app).get_untracked(app); });
  auto expected = before;
  expected.automatic = false;
  EXPECT_EQ(after, expected);
  t.update([](fw::App& app) { set_automatic_checks(true, app); });
  EXPECT_EQ(t.update([](fw::App& app) {
    return settings::persisted_app_update_prefs(app).get_untracked(app);
  }),
            before);
}

}  // namespace
}  // namespace velpra::ui::app_update
