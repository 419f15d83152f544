/*
 * Pins the bodies built from a reading state, for items already on the list and for new ones. The
 * update cases compare the written JSON as text, so the order of the fields counts as much as
 * their values. The creation test goes through parsed details first and then through facts built
 * by hand.
 */
#include "src/tamsel/item_changes.h"

#include <gtest/gtest.h>

namespace velpra::tamsel {
namespace {

using records::LibraryStatus;
// Passed in instead of read from a clock, so the dates in the expected bodies stay fixed.
constexpr std::string_view kToday = "2026-12-17";

// Builds an item as the server would list it. The start date differs from kToday, so a started_at
// of kToday in a body can only have been set by the update.
payloads::ListItem item(std::string status, std::uint32_t progress,
                        std::optional<std::uint32_t> total = std::nullopt, bool started = true,
                        std::optional<std::string> media_status = std::nullopt) {
  payloads::ListItem i;
  i.id = 3;
  i.external_id = "30";
  i.status = std::move(status);
  i.progress = progress;
  i.progress_total = total;
  if (started) i.started_at = "2026-01-01";
  i.media.media_status = std::move(media_status);
  return i;
}

// Each row pairs an item with a status and a progress. A completed item at 5 stays completed when
// progress moves on to 8 or 6, while a paused one at 5 goes back to in_progress and gets a start
// date. For a series outside the library, 30 read against 24 of 24 sends nothing, since clamping
// leaves it level with the item.
TEST(TamselItemChanges, FromLibraryStatusInMemberOrder) {
  struct Case {
    const char* name;
    payloads::ListItem item;
    std::optional<LibraryStatus> status;
    std::uint32_t progress;
    const char* body;  // "" when nothing is sent
  } cases[] = {
      {"completed item, reading further", item("completed", 5, 10), LibraryStatus::Reading, 8,
       R"({"progress":8})"},
      {"media completed and reached", item("in_progress", 10, 12, false, "completed"),
       LibraryStatus::Reading, 12,
       R"({"progress":12,"status":"completed","finished_at":"2026-12-17","started_at":"2026-12-17"})"},
      {"planned, not started", item("in_progress", 0, std::nullopt, false), LibraryStatus::Planned,
       0, R"({"status":"backlog"})"},
      {"on hold", item("in_progress", 4), LibraryStatus::OnHold, 4, R"({"status":"paused"})"},
      {"dropped", item("in_progress", 4), LibraryStatus::Dropped, 4, R"({"status":"dropped"})"},
      {"completed", item("in_progress", 4), LibraryStatus::Completed, 4,
       R"({"status":"completed","finished_at":"2026-12-17"})"},
      {"clamped to the total", item("in_progress", 24, 24), LibraryStatus::Reading, 30, ""},
      {"outside the library, ahead", item("completed", 5, std::nullopt, false), std::nullopt, 6,
       R"({"progress":6})"},
      {"outside the library, ahead of a paused item", item("paused", 5, std::nullopt, false),
       std::nullopt, 6, R"({"progress":6,"status":"in_progress","started_at":"2026-12-17"})"},
      {"outside the library, not ahead", item("paused", 6), std::nullopt, 6, ""},
      {"outside the library, ahead only before clamping", item("paused", 24, 24), std::nullopt, 30,
       ""},
  };
  for (const auto& c : cases) {
    const auto changes = item_changes(c.item, c.status, c.progress, kToday);
    EXPECT_EQ(changes ? payloads::write_update_body(*changes) : "", c.body) << c.name;
  }
}

// With a known total of 10 and a completed series, 15 chapters read become progress 10, and
// reaching the end turns Reading into completed with both dates set to today.
TEST(TamselItemChanges, NewItemsStartFromTheDetails) {
  const auto details = payloads::parse_item_details(
      R"({"data":{"item":{"title":"T","status":"completed","total_chapters":10}}})");
  ASSERT_TRUE(details);
  EXPECT_EQ(payloads::write_creation_body(
                new_item_body(30, LibraryStatus::Reading, 15, details->facts, kToday), *details),
            R"({"provider":"jikan","external_id":"30","media_type":"manga","cached_data":)"
            R"({"title":"T","status":"completed","total_chapters":10},"status":"completed",)"
            R"("progress":10,"progress_total":10,"started_at":"2026-12-17",)"
            R"("finished_at":"2026-12-17"})");

  // Without a total there is nothing to clamp to or to reach, so 15 stays 15 and the item stays in
  // progress even though the series itself is completed.
  const payloads::DetailsFacts unknown{.total_chapters = std::nullopt, .completed = true};
  const auto outside = new_item_body(30, std::nullopt, 15, unknown, kToday);
  EXPECT_EQ(outside.status, payloads::ListStatus::InProgress);
  EXPECT_EQ(outside.progress, 15u);
  EXPECT_EQ(outside.progress_total, std::nullopt);
  const auto planned = new_item_body(30, LibraryStatus::Planned, 0, unknown, kToday);
  EXPECT_EQ(planned.status, payloads::ListStatus::Backlog);
  EXPECT_EQ(planned.started_at, std::nullopt);
}

}  // namespace
}  // namespace velpra::tamsel
