/*
 * Checks the text each settings key puts into its file, the set of keys that go into backups, and
 * the reading of simple values. The first test writes mostly the keys' own fallbacks, so a changed
 * default in the settings types or a renamed JSON member fails here. The second ties the
 * in_backups flags to kBackupKeyNames, two lists that are kept by hand.
 */
#include "src/settings/keys.h"

#include "base/json/codec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velpra::settings {
namespace {

TEST(SettingKeys, EachKeyWritesItsValueIndented) {
  UpdatePrefs with_installed;
  with_installed.installed = Installed{"1.2.0", "2025-01-02", "Fixes"};
  // One backslash in the value becomes two in JSON, hence four in the expected C++ literal below.
  const std::vector<std::string> folders = {R"(C:\Manga)", "/home/u/Manga"};
  // The rows compare exact text, including member order and line breaks. The value's type shapes
  // the output: the float 15 is written as "15.0" but the integer 0 as "0", NaN becomes null, and
  // an empty list stays on one line as "[]".
  struct Case {
    std::string name;
    std::string got;
    std::string want;
  } cases[] = {
      {"adult content on", json::write_indented(true), "true"},
      {"incognito off", json::write_indented(kIncognitoKey.fallback), "false"},
      {"sidebar width", json::write_indented(kSidebarWidthKey.fallback), "15.0"},
      {"wider sidebar", json::write_indented(250.5F), "250.5"},
      {"sidebar width not a number", json::write_indented(std::nanf("")), "null"},
      {"checked at", json::write_indented(kUpdatesCheckedAtKey.fallback), "0"},
      {"checked before 1970", json::write_indented(std::int64_t{-5}), "-5"},
      {"notify-for", json::write_indented(kNotifyForKey.fallback), "\"all\""},
      {"no library folders", json::write_indented(kLibraryFoldersKey.fallback), "[]"},
      {"two library folders", json::write_indented(folders),
       "[\n  \"C:\\\\Manga\",\n  \"/home/u/Manga\"\n]"},
      {"cubari address", json::write_indented(kCubariAddressKey.fallback), "\"\""},
      {"tamsel", json::write_indented(kTamselKey.fallback),
       "{\n  \"address\": \"\",\n  \"list\": null,\n  \"add_since\": 0\n}"},
      {"backup prefs", json::write_indented(kBackupPrefsKey.fallback),
       "{\n  \"automatic\": true,\n  \"last_at\": 0\n}"},
      {"providers", json::write_indented(kProviderPrefsKey.fallback),
       "{\n  \"order\": [],\n  \"off\": []\n}"},
      {"update prefs", json::write_indented(kUpdatePrefsKey.fallback),
       "{\n  \"automatic\": true,\n  \"last_check\": 0,\n  \"skipped\": \"\",\n"
       "  \"installed\": null\n}"},
      {"update prefs installed", json::write_indented(with_installed),
       "{\n  \"automatic\": true,\n  \"last_check\": 0,\n  \"skipped\": \"\",\n"
       "  \"installed\": {\n    \"version\": \"1.2.0\",\n    \"date\": \"2025-01-02\",\n"
       "    \"notes\": \"Fixes\"\n  }\n}"},
      {"library prefs", json::write_indented(kLibraryPrefsKey.fallback),
       "{\n  \"view\": \"grid\",\n  \"sort\": \"last_read\"\n}"},
      {"look", json::write_indented(kThemeKey.fallback),
       "{\n  \"color_mode\": \"system\",\n  \"primary\": \"sky\",\n  \"neutral\": \"zinc\",\n"
       "  \"font\": \"Titillium Web\"\n}"},
      {"no title settings", json::write_indented(kReaderSettingsByTitleKey.fallback), "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(SettingKeys, BackupsHoldTheKeysMarkedForThem) {
  std::vector<std::string_view> marked;
  // The lambda is generic because every SettingKey<T> with another T is a different type.
  auto note = [&](const auto& key) {
    if (key.in_backups) marked.push_back(key.name);
  };
  // The order of these calls matters, since the final comparison is ordered: the first ten follow
  // kBackupKeyNames, and the eight after them must add nothing. A new key is checked only once it
  // is noted here too.
  note(kThemeKey);
  note(kNotifyForKey);
  note(kLibraryPrefsKey);
  note(kDownloadPrefsKey);
  note(kProviderPrefsKey);
  note(kReaderSettingsKey);
  note(kReaderSettingsByTitleKey);
  note(kAdultContentKey);
  note(kSidebarCollapsedKey);
  note(kSidebarWidthKey);
  note(kUpdatePrefsKey);
  note(kBackupPrefsKey);
  note(kTamselKey);
  note(kLibraryFoldersKey);
  note(kCubariAddressKey);
  note(kIncognitoKey);
  note(kWelcomeDoneKey);
  note(kUpdatesCheckedAtKey);
  EXPECT_EQ(marked, std::vector<std::string_view>(kBackupKeyNames.begin(), kBackupKeyNames.end()));
}

TEST(SettingKeys, ScalarFilesReadBack) {
  // White space around a value is accepted, but "1" is not taken for a boolean.
  EXPECT_EQ(json::read<bool>(" true\n"), true);
  EXPECT_EQ(json::read<float>("15.0"), 15.0F);
  EXPECT_EQ(json::read<std::int64_t>("-5"), -5);
  EXPECT_FALSE(json::read<bool>("1"));
  // The reverse of the escaping above: two backslashes in the JSON text are read as one.
  EXPECT_EQ(json::read<std::vector<std::string>>("[\n  \"C:\\\\Manga\"\n]"),
            std::vector<std::string>{"C:\\Manga"});
}

}  // namespace
}  // namespace velpra::settings
