#include "src/settings/prefs.h"

#include <gtest/gtest.h>

#include <limits>

namespace velpra::settings {
namespace {

constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

TEST(Prefs, WeeklyBackupIsDueAfterAWeek) {
  EXPECT_FALSE(weekly_backup_due({true, 1000}, 1000 + 604'799));
  EXPECT_TRUE(weekly_backup_due({true, 1000}, 1000 + 604'800));
  EXPECT_FALSE(weekly_backup_due({false, 0}, 10'000'000));
  // Times from a hand-edited file must not wrap around.
  EXPECT_TRUE(weekly_backup_due({true, kMin}, kMax));
  EXPECT_FALSE(weekly_backup_due({true, kMax}, kMin));
}

TEST(Prefs, UpdateCheckIsDueAfterSixHours) {
  UpdatePrefs p;
  p.last_check = 100;
  EXPECT_FALSE(update_check_due(p, 100 + 21'599));
  EXPECT_TRUE(update_check_due(p, 100 + 21'600));
  p.automatic = false;
  EXPECT_FALSE(update_check_due(p, kMax));
  p.automatic = true;
  p.last_check = kMin;
  EXPECT_TRUE(update_check_due(p, 0));
}

TEST(Prefs, DeleteReadCutoffCountsDaysBack) {
  DownloadPrefs p;
  EXPECT_EQ(delete_read_cutoff(p, 1'000'000), std::nullopt);
  p.delete_read_after_days = 7;
  EXPECT_EQ(delete_read_cutoff(p, 1'000'000), 1'000'000 - 7 * 86'400);
  p.delete_read_after_days = 65'535;
  EXPECT_EQ(delete_read_cutoff(p, kMin), kMin);
}

TEST(Prefs, DefaultsAreTheDataModels) {
  EXPECT_EQ(debug_text(Look{}),
            R"(Look { color_mode: System, primary: "sky", neutral: "zinc", font: "Titillium Web" })");
  EXPECT_EQ(debug_text(TamselPrefs{}), R"(TamselPrefs { address: "", list: None, add_since: 0 })");
  EXPECT_EQ(debug_text(UpdatePrefs{}),
            R"(UpdatePrefs { automatic: true, last_check: 0, skipped: "", installed: None })");
  EXPECT_EQ(kDefaultNotifyFor, NotifyFor::All);
  EXPECT_EQ(LibraryPrefs{}, (LibraryPrefs{LibraryView::Grid, LibrarySort::LastRead}));
}

}  // namespace
}  // namespace velpra::settings
