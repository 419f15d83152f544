/*
 * Pins down the preference records from two sides: the time rules and the JSON form. The time
 * tests pass a fixed clock value and sit on both sides of each limit, then at the ends of the
 * 64-bit range. The JSON tests feed texts to the parse functions, and outcome() turns each result
 * into one string, so that records and failures can be compared in the same table. The last test
 * covers the named writers, which append to text the caller already has.
 */
#include "src/settings/prefs.h"

#include <gtest/gtest.h>

#include <limits>

namespace velpra::settings {
namespace {

// The ends of the range stand for damaged timestamps. kMax - kMin is 2^64 - 1, which would wrap to
// -1 in signed 64 bits and make a very old backup look recent.
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

// A week is 7 * 86,400 = 604,800 seconds, and the full week itself counts as due, one second less
// does not.
TEST(Prefs, WeeklyBackupIsDueAfterAWeek) {
  EXPECT_FALSE(weekly_backup_due({true, 1000}, 1000 + 604'799));
  EXPECT_TRUE(weekly_backup_due({true, 1000}, 1000 + 604'800));
  // The switch wins over the clock: 10,000,000 seconds is more than sixteen weeks, yet nothing is
  // due.
  EXPECT_FALSE(weekly_backup_due({false, 0}, 10'000'000));
  // Times from a hand-edited file must not wrap around.
  EXPECT_TRUE(weekly_backup_due({true, kMin}, kMax));
  // Here the last backup lies after the present time, so no week has passed, however large the
  // distance.
  EXPECT_FALSE(weekly_backup_due({true, kMax}, kMin));
}

// Six hours are 21,600 seconds; as with the backup, the limit itself is already due.
TEST(Prefs, UpdateCheckIsDueAfterSixHours) {
  UpdatePrefs p;
  p.last_check = 100;
  EXPECT_FALSE(update_check_due(p, 100 + 21'599));
  EXPECT_TRUE(update_check_due(p, 100 + 21'600));
  p.automatic = false;
  // Switched off, the check stays off even at the latest possible time.
  EXPECT_FALSE(update_check_due(p, kMax));
  p.automatic = true;
  // From kMin to 0 is 2^63 seconds, one more than a signed 64-bit value holds, so a plain
  // subtraction would overflow.
  p.last_check = kMin;
  EXPECT_TRUE(update_check_due(p, 0));
}

// The default of 0 days has to give no cutoff at all; a cutoff equal to the present time would
// cover every read chapter. Seven days from 1,000,000 give 1,000,000 - 604,800 = 395,200.
TEST(Prefs, DeleteReadCutoffCountsDaysBack) {
  DownloadPrefs p;
  EXPECT_EQ(delete_read_cutoff(p, 1'000'000), std::nullopt);
  p.delete_read_after_days = 7;
  EXPECT_EQ(delete_read_cutoff(p, 1'000'000), 1'000'000 - 7 * 86'400);
  // The largest day count is 5,662,224,000 seconds, too many for 32 bits. Counted back from kMin
  // there is no room left, so the result stays at kMin and does not wrap to a far future time.
  p.delete_read_after_days = 65'535;
  EXPECT_EQ(delete_read_cutoff(p, kMin), kMin);
}

// Comparing the debug texts names every field of the record, so a changed default, field name or
// field order shows up in the failure message.
TEST(Prefs, DefaultsAreTheDataModels) {
  EXPECT_EQ(debug_text(Look{}),
            R"(Look { color_mode: System, primary: "sky", neutral: "zinc", font: "Titillium Web" })");
  EXPECT_EQ(debug_text(TamselPrefs{}), R"(TamselPrefs { address: "", list: None, add_since: 0 })");
  EXPECT_EQ(debug_text(UpdatePrefs{}),
            R"(UpdatePrefs { automatic: true, last_check: 0, skipped: "", installed: None })");
  EXPECT_EQ(kDefaultNotifyFor, NotifyFor::All);
  // The outer parentheses are needed because the macro would otherwise split its arguments at the
  // comma inside the braces.
  EXPECT_EQ(LibraryPrefs{}, (LibraryPrefs{LibraryView::Grid, LibrarySort::LastRead}));
}

}  // namespace
}  // namespace velpra::settings

namespace velpra::settings {
namespace {

// Reads with `parse` and writes compact, or gives the failure's text.
template <class T>
std::string outcome(const std::expected<T, json::Error>& read) {
  // Writing the record back means a passing row checks the writer too, and shows which defaults
  // were filled in and which keys were dropped.
  return read ? json::write(*read) : "error: " + read.error().display();
}

// The column in an error is where reading stopped, mostly the last character of the refused value:
// in {"color_mode": "Dark"} the closing quote of "Dark" is column 21. A missing field is noticed
// only at the object's closing brace, and a repeated key at the key itself, before its value is
// read, so equal values do not help.
TEST(PrefsJson, ReadsAndRefusesByTheTable) {
  struct Case {
    std::string name;
    std::string got;
    std::string want;
  } cases[] = {
      {"look {}", outcome(parse_look("{}")),
       R"({"color_mode":"system","primary":"sky","neutral":"zinc","font":"Titillium Web"})"},
      {"palette kept as given", outcome(parse_look(R"({"primary":"chartreuse"})")),
       R"({"color_mode":"system","primary":"chartreuse","neutral":"zinc","font":"Titillium Web"})"},
      {"colour mode in another case", outcome(parse_look(R"({"color_mode": "Dark"})")),
       "error: unknown variant `Dark`, expected one of `system`, `light`, `dark` at line 1 "
       "column 21"},
      {"notify-for with white space", outcome(parse_notify_for(" \"favorites\"\n")),
       R"("favorites")"},
      {"notify-for tagged", outcome(parse_notify_for(R"({"favorites": null})")), R"("favorites")"},
      {"notify-for upper case", outcome(parse_notify_for(R"("ALL")")),
       "error: unknown variant `ALL`, expected one of `off`, `all`, `favorites`, `reading` at "
       "line 1 column 5"},
      {"notify-for number", outcome(parse_notify_for("1")),
       "error: invalid type: integer `1`, expected variant identifier at line 1 column 1"},
      {"notify-for null", outcome(parse_notify_for("null")),
       "error: invalid type: null, expected variant identifier at line 1 column 4"},
      {"library {}", outcome(parse_library_prefs("{}")), R"({"view":"grid","sort":"last_read"})"},
      {"library view only", outcome(parse_library_prefs(R"({"view": "list"})")),
       R"({"view":"list","sort":"last_read"})"},
      {"library array", outcome(parse_library_prefs(R"(["list", "title"])")),
       R"({"view":"list","sort":"title"})"},
      {"library short array", outcome(parse_library_prefs(R"(["list"])")),
       R"({"view":"list","sort":"last_read"})"},
      {"library long array", outcome(parse_library_prefs(R"(["list","title","x"])")),
       "error: trailing characters at line 1 column 17"},
      {"unknown sort", outcome(parse_library_prefs(R"({"sort":"name"})")),
       "error: unknown variant `name`, expected one of `last_read`, `added`, `title`, `unread`, "
       "`updated` at line 1 column 14"},
      {"downloads {}", outcome(parse_download_prefs("{}")),
       R"({"folder":"","check_updates":true,"auto_download":false,"delete_read_after_days":0})"},
      {"largest days", outcome(parse_download_prefs(R"({"delete_read_after_days": 65535})")),
       R"({"folder":"","check_updates":true,"auto_download":false,"delete_read_after_days":65535})"},
      {"days beyond u16", outcome(parse_download_prefs(R"({"delete_read_after_days": 65536})")),
       "error: invalid value: integer `65536`, expected u16 at line 1 column 32"},
      {"negative days", outcome(parse_download_prefs(R"({"delete_read_after_days": -1})")),
       "error: invalid value: integer `-1`, expected u16 at line 1 column 29"},
      {"days with a fraction", outcome(parse_download_prefs(R"({"delete_read_after_days": 7.0})")),
       "error: invalid type: floating point `7.0`, expected u16 at line 1 column 30"},
      {"null folder", outcome(parse_download_prefs(R"({"folder": null})")),
       "error: invalid type: null, expected a string at line 1 column 15"},
      {"providers repeat kept", outcome(parse_provider_prefs(R"({"order": ["a", "a"]})")),
       R"({"order":["a","a"],"off":[]})"},
      {"update {}", outcome(parse_update_prefs("{}")),
       R"({"automatic":true,"last_check":0,"skipped":"","installed":null})"},
      {"installed null", outcome(parse_update_prefs(R"({"installed": null})")),
       R"({"automatic":true,"last_check":0,"skipped":"","installed":null})"},
      {"installed without date", outcome(parse_update_prefs(R"({"installed": {"version": "1.2.0"}})")),
       "error: missing field `date` at line 1 column 34"},
      {"installed short array", outcome(parse_update_prefs(R"({"installed": ["1.2.0"]})")),
       "error: invalid length 1, expected struct Installed with 3 elements at line 1 column 23"},
      {"skipped null", outcome(parse_update_prefs(R"({"skipped": null})")),
       "error: invalid type: null, expected a string at line 1 column 16"},
      {"backup automatic only", outcome(parse_backup_prefs(R"({"automatic": false})")),
       R"({"automatic":false,"last_at":0})"},
      {"last_at with a fraction", outcome(parse_backup_prefs(R"({"last_at": 1.5})")),
       "error: invalid type: floating point `1.5`, expected i64 at line 1 column 15"},
      {"negative list", outcome(parse_tamsel_prefs(R"({"list": -1})")),
       "error: invalid value: integer `-1`, expected u64 at line 1 column 11"},
      {"null list", outcome(parse_tamsel_prefs(R"({"list": null})")),
       R"({"address":"","list":null,"add_since":0})"},
      {"largest list", outcome(parse_tamsel_prefs(R"({"list": 18446744073709551615})")),
       R"({"address":"","list":18446744073709551615,"add_since":0})"},
      {"same key twice", outcome(parse_backup_prefs(R"({"last_at":1,"last_at":1})")),
       "error: duplicate field `last_at` at line 1 column 22"},
      {"unknown key dropped", outcome(parse_backup_prefs(R"({"later":{"a":[]},"last_at":3})")),
       R"({"automatic":true,"last_at":3})"},
      {"null record", outcome(parse_look("null")),
       "error: invalid type: null, expected struct Look at line 1 column 4"},
      {"text after the record", outcome(parse_tamsel_prefs("{}}")),
       "error: trailing characters at line 1 column 3"},
      {"cut short", outcome(parse_tamsel_prefs(R"({"address":)")),
       "error: EOF while parsing a value at line 1 column 11"},
  };
  // The row's name is added to the message since all rows share this line, and EXPECT_EQ carries
  // on, so one run reports every row that differs.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// The leading "x" shows that the writers append and leave earlier text alone.
TEST(PrefsJson, NamedWritersAppendCompactOrIndented) {
  TamselPrefs tamsel;
  tamsel.list = 7;
  std::string compact = "x";
  write_tamsel_prefs(tamsel, compact);
  EXPECT_EQ(compact, R"(x{"address":"","list":7,"add_since":0})");

  // One level deep, as a value inside another object.
  std::string indented = "x";
  // At depth 1 the keys get two tabs and the closing brace one. The opening brace gets none, as it
  // follows a key already written on that line.
  write_backup_prefs(BackupPrefs{}, indented, "\t", 1);
  EXPECT_EQ(indented, "x{\n\t\t\"automatic\": true,\n\t\t\"last_at\": 0\n\t}");

  std::string notify;
  // An enumeration is a bare text with no lines of its own, so the indent changes nothing.
  write_notify_for(NotifyFor::Reading, notify, "  ", 0);
  EXPECT_EQ(notify, R"("reading")");
}

}  // namespace
}  // namespace velpra::settings
