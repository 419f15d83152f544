/*
 * Checks how stored window placements are chosen for the present displays, recorded per
 * arrangement, and turned into keys and JSON. Two sample displays, a laptop and a monitor to its
 * right, serve the restoring and recording tests, and the helpers build bounds, placements and
 * forms from bare numbers. Most tests walk a table of cases and name the failing one in the
 * message. Values are compared exactly, which suits the whole and half numbers used here.
 */
#include "ui-library/use/window_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorl::use {
namespace {

Bounds B(float x, float y, float w, float h) { return {{x, y}, {w, h}}; }

// The recording test spells the same UUID as 16 raw bytes, so the two must be changed together.
const std::string kUuid1 = "11111111-2222-3333-4444-555555555555";
const std::string kUuid2 = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";
// The visible area is 40 shorter than the display. Arrangement keys use the full bounds, while
// fitting uses the visible area, so mixing up the two shows in the results.
const DisplayInfo kLaptop{1, kUuid1, B(0, 0, 1920, 1080), B(0, 0, 1920, 1040), true};
const DisplayInfo kMonitor{2, kUuid2, B(1920, 0, 2560, 1440), B(1920, 0, 2560, 1400), false};

// Without a display or area, neither the area match nor the UUID match can apply, and the choice
// falls to the overlap or the primary display.
Placement P(Bounds bounds, std::optional<std::string> display = std::nullopt,
            std::optional<Bounds> area = std::nullopt) {
  return Placement{bounds, false, false, std::move(display), area};
}

StoredForm with_last(Placement p) { return StoredForm{std::move(p), {}}; }

TEST(WindowPlacement, RestoringFindsTheDisplayAndFitsTheBounds) {
  // These two have no UUID, so only the overlap can decide. A 200 by 200 window at x = 900 covers
  // 100 by 200 of each; the tie goes to the later display, and fitting then moves x from 900 to
  // 1000.
  const DisplayInfo left{3, std::nullopt, B(0, 0, 1000, 1000), B(0, 0, 1000, 1000), true};
  const DisplayInfo right{4, std::nullopt, B(1000, 0, 1000, 1000), B(1000, 0, 1000, 1000), false};
  // Same id and UUID with a smaller area: the area match fails and the UUID finds the display. A
  // window at (1120, 440) of 800 by 600 touched the old right and bottom edges (1920 and 1040), so
  // it keeps that corner at 1280 - 800 = 480 and 680 - 600 = 80.
  DisplayInfo laptop_smaller = kLaptop;
  laptop_smaller.bounds = B(0, 0, 1280, 720);
  laptop_smaller.visible_bounds = B(0, 0, 1280, 680);
  // Both flags are set on purpose, to show which one decides the mode.
  Placement maximized_full = P(B(10, 10, 800, 600), kUuid1, kLaptop.visible_bounds);
  maximized_full.maximized = true;
  maximized_full.fullscreen = true;
  Placement maximized = maximized_full;
  maximized.fullscreen = false;
  // Built by the function under test, so the layout entry matches the laptop alone whatever the
  // key's format is.
  const std::string single_key = display_arrangement_key(std::vector{kLaptop});
  // The last placement lies on the absent monitor. The entry for the laptop alone must win over
  // it, otherwise the window would be fitted from (2000, 100) instead of opening at (40, 30).
  StoredForm unplugged{P(B(2000, 100, 800, 600), kUuid2, kMonitor.visible_bounds),
                       {{single_key, P(B(40, 30, 900, 700), kUuid1, kLaptop.visible_bounds)}}};

  struct Case {
    const char* what;
    std::vector<DisplayInfo> displays;
    StoredForm form;
    // An empty value means that nothing is restored, which differs from a restored placement
    // without a display.
    std::optional<RestoredPlacement> expected;
  };
  // Worked numbers for the laptop's visible area of 1920 by 1040: an 800 by 600 window is centred
  // at (1920 - 800) / 2 = 560 and (1040 - 600) / 2 = 220. One at (1500, 500) would end at 2300 and
  // 1100, so it is pulled back to 1920 - 800 = 1120 and 1040 - 600 = 440.
  const Case cases[] = {
      {"the visible area matches, and beats the UUID",
       {kLaptop, kMonitor},
       with_last(P(B(2000, 100, 800, 600), kUuid1, kMonitor.visible_bounds)),
       RestoredPlacement{WindowMode::Windowed, B(2000, 100, 800, 600), 2}},
      {"the UUID matches, and beats the overlap",
       {kLaptop, kMonitor},
       with_last(P(B(100, 100, 800, 600), kUuid2)),
       RestoredPlacement{WindowMode::Windowed, B(1920, 100, 800, 600), 2}},
      {"equal overlaps: the later display wins",
       {left, right},
       with_last(P(B(900, 100, 200, 200))),
       RestoredPlacement{WindowMode::Windowed, B(1000, 100, 200, 200), 4}},
      {"no overlap and no area: centred on the primary display",
       {kMonitor, kLaptop},
       with_last(P(B(9000, 9000, 800, 600))),
       RestoredPlacement{WindowMode::Windowed, B(560, 220, 800, 600), 1}},
      {"same display at a new resolution: the same corner of the new area",
       {laptop_smaller},
       with_last(P(B(1120, 440, 800, 600), kUuid1, kLaptop.visible_bounds)),
       RestoredPlacement{WindowMode::Windowed, B(480, 80, 800, 600), 1}},
      {"larger than the new area: shrunk to it",
       {laptop_smaller},
       with_last(P(B(100, 100, 1600, 900), kUuid1, kLaptop.visible_bounds)),
       RestoredPlacement{WindowMode::Windowed, B(0, 0, 1280, 680), 1}},
      {"half off the edge: pulled inside",
       {kLaptop},
       with_last(P(B(1500, 500, 800, 600), kUuid1, kLaptop.visible_bounds)),
       RestoredPlacement{WindowMode::Windowed, B(1120, 440, 800, 600), 1}},
      {"full screen beats maximized",
       {kLaptop},
       with_last(maximized_full),
       RestoredPlacement{WindowMode::FullScreen, B(10, 10, 800, 600), 1}},
      {"maximized",
       {kLaptop},
       with_last(maximized),
       RestoredPlacement{WindowMode::Maximized, B(10, 10, 800, 600), 1}},
      {"no displays: the bounds as stored",
       {},
       with_last(P(B(-50, -50, 800, 600))),
       RestoredPlacement{WindowMode::Windowed, B(-50, -50, 800, 600), std::nullopt}},
      {"the monitor unplugged: the placement of the single display",
       {kLaptop},
       unplugged,
       RestoredPlacement{WindowMode::Windowed, B(40, 30, 900, 700), 1}},
      {"too small to restore", {kLaptop}, with_last(P(B(0, 0, 159, 600))), std::nullopt},
      {"nothing stored", {kLaptop}, StoredForm{}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_placement(c.form, c.displays), c.expected) << c.what;
  }
}

TEST(WindowPlacement, RecordingKeepsTheNewestPlacementPerArrangement) {
  const std::vector<DisplayInfo> displays = {kLaptop};
  // The bytes spell kUuid1, which lets the recorded display text be compared with it below.
  const Display laptop{1,
                       std::array<std::uint8_t, 16>{0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33,
                                                    0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55},
                       kLaptop.bounds, kLaptop.visible_bounds};
  // Every ordered comparison with NaN is false, so a test for "smaller than the minimum" alone
  // would let it through; this case needs the check for finite numbers.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Bounds bounds;
    bool recorded;
  };
  const Case cases[] = {
      {"159 wide", B(0, 0, 159, 600), false},
      {"160 by 80", B(0, 0, 160, 80), true},
      {"a width that is not a number", B(0, 0, nan, 600), false},
      {"an infinite origin", B(std::numeric_limits<float>::infinity(), 0, 800, 600), false},
  };
  for (const auto& c : cases) {
    // A fresh form per case, so a false result can only come from the bounds and not from an equal
    // placement already stored.
    StoredForm form;
    EXPECT_EQ(record_placement(form, {WindowMode::Windowed, c.bounds}, laptop, displays),
              c.recorded)
        << c.what;
  }

  StoredForm form;
  ASSERT_TRUE(record_placement(form, {WindowMode::Maximized, B(1, 2, 800, 600)}, laptop, displays));
  EXPECT_EQ(form.last, (Placement{B(1, 2, 800, 600), true, false, kUuid1, kLaptop.visible_bounds}));
  EXPECT_FALSE(record_placement(form, {WindowMode::Maximized, B(1, 2, 800, 600)}, laptop, displays))
      << "the same placement again changes nothing";

  StoredForm many;
  // Nine arrangements, one more than kMaxLayouts. Only the display's full width changes, from 1000
  // to 1008, which is enough for nine different keys. The oldest, 1000, drops out, leaving 1008 in
  // front and 1001 at the back.
  for (int i = 0; i < 9; ++i) {
    const std::vector<DisplayInfo> arrangement = {DisplayInfo{
        1, std::nullopt, B(0, 0, 1000.0F + static_cast<float>(i), 800), B(0, 0, 1000, 800), true}};
    record_placement(many, {WindowMode::Windowed, B(static_cast<float>(i), 0, 500, 400)},
                     std::nullopt, arrangement);
  }
  ASSERT_EQ(many.layouts.size(), kMaxLayouts);
  EXPECT_EQ(many.layouts.front().first, "?@0,0,1008x800");
  EXPECT_EQ(many.layouts.back().first, "?@0,0,1001x800");
  // Width 1003 is already stored in the middle of the list. Recording it again must replace that
  // entry and move it to the front, without a second copy and without pushing out another
  // arrangement.
  const std::vector<DisplayInfo> again = {
      DisplayInfo{1, std::nullopt, B(0, 0, 1003, 800), B(0, 0, 1000, 800), true}};
  record_placement(many, {WindowMode::Windowed, B(5, 5, 500, 400)}, std::nullopt, again);
  EXPECT_EQ(many.layouts.size(), kMaxLayouts);
  EXPECT_EQ(many.layouts.front().first, "?@0,0,1003x800");
  EXPECT_EQ(std::count_if(many.layouts.begin(), many.layouts.end(),
                          [](const auto& p) { return p.first == "?@0,0,1003x800"; }),
            1);
}

TEST(WindowPlacement, ArrangementKeysAreSortedAndRoundedAwayFromZero) {
  // The visible bounds stay empty because the key doesn't use them. -0.4 rounds to zero but keeps
  // its sign, giving "-0"; 0.5 becomes 1, 1280.5 becomes 1281 and 719.4 becomes 719. "?" sorts
  // before "a" in bytes, so the second display comes first.
  const std::vector<DisplayInfo> displays = {
      DisplayInfo{1, kUuid2, B(-1920, 0, 1920, 1080), {}, false},
      DisplayInfo{2, std::nullopt, B(-0.4F, 0.5F, 1280.5F, 719.4F), {}, true},
  };
  EXPECT_EQ(display_arrangement_key(displays), "?@-0,1,1281x719;" + kUuid2 + "@-1920,0,1920x1080");
  EXPECT_EQ(display_arrangement_key({}), "");
  EXPECT_EQ(uuid_text({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89,
                       0xab, 0xcd, 0xef}),
            "01234567-89ab-cdef-0123-456789abcdef");
}

TEST(WindowPlacement, TheStoredFormIsWrittenAndReadExactly) {
  // The second placement has no display or area, so the text shows both written as null instead of
  // being left out.
  StoredForm form{P(B(10, 20.5F, 1180, 760), kUuid1, B(0, 0, 1920, 1040)),
                  {{"k", P(B(0, 0, 800, 600))}}};
  const std::string text = velpra::json::write_indented(form);
  // Compared byte for byte, so the order of members, the indentation and the ".0" of whole numbers
  // are all part of the stored format.
  EXPECT_EQ(text, R"({
  "last": {
    "bounds": {
      "origin": {
        "x": 10.0,
        "y": 20.5
      },
      "size": {
        "width": 1180.0,
        "height": 760.0
      }
    },
    "maximized": false,
    "fullscreen": false,
    "display": ")" + kUuid1 +
                      R"(",
    "display_area": {
      "origin": {
        "x": 0.0,
        "y": 0.0
      },
      "size": {
        "width": 1920.0,
        "height": 1040.0
      }
    }
  },
  "layouts": [
    [
      "k",
      {
        "bounds": {
          "origin": {
            "x": 0.0,
            "y": 0.0
          },
          "size": {
            "width": 800.0,
            "height": 600.0
          }
        },
        "maximized": false,
        "fullscreen": false,
        "display": null,
        "display_area": null
      }
    ]
  ]
})");
  EXPECT_EQ(velpra::json::read<StoredForm>(text), form);
  EXPECT_EQ(velpra::json::write_indented(StoredForm{}),
            "{\n  \"last\": null,\n  \"layouts\": []\n}");
  // JSON has no NaN, so null is written, and reading refuses null for a number. One such value
  // would make the whole document unreadable, which is why recording rejects it. The text is
  // searched because NaN never equals itself and a round trip could not compare equal.
  StoredForm nan_form{P(B(std::nanf(""), 0, 800, 600)), {}};
  EXPECT_NE(velpra::json::write_indented(nan_form).find("\"x\": null"), std::string::npos);
}

TEST(WindowPlacement, ReadsTheCurrentAndTheOlderFormsAndNothingElse) {
  const std::string bounds = R"({"origin":{"x":1,"y":2},"size":{"width":800,"height":600}})";
  // The older array carries no display, so both display members stay empty. The case with unknown
  // members expects the same value, since its absent "fullscreen" reads as false.
  const Placement legacy{B(1, 2, 800, 600), true, false, std::nullopt, std::nullopt};
  const std::string kNoMatch = "data did not match any variant of untagged enum StoredForm";
  struct Case {
    const char* what;
    std::string text;
    std::optional<StoredForm> form;  // nothing: fails with `error`
    std::string error = "";
  };
  // Text that parses but fits neither form gives the one general message, even when a single
  // nested member is at fault. Text that doesn't parse keeps the parser's own message.
  const Case cases[] = {
      {"null", "null", StoredForm{}},
      {"an empty object", "{}", StoredForm{}},
      {"the older array", "[" + bounds + ",true,false]", StoredForm{legacy, {}}},
      {"unknown members are ignored",
       R"({"extra":1,"last":{"bounds":)" + bounds + R"(,"maximized":true,"z":[]}})",
       StoredForm{legacy, {}}},
      {"a member of the wrong type", R"({"last":{"maximized":"yes","bounds":)" + bounds + "}}",
       std::nullopt, kNoMatch},
      {"null for a number",
       R"({"last":{"bounds":{"origin":{"x":null,"y":2},"size":{"width":800,"height":600}}}})",
       std::nullopt, kNoMatch},
      {"a member twice", R"({"last":null,"last":null})", std::nullopt, kNoMatch},
      {"a pair of three", R"({"layouts":[["k",)" + bounds + ",1]]}", std::nullopt, kNoMatch},
      {"an array of two", "[1,2]", std::nullopt, kNoMatch},
      {"a number", "5", std::nullopt, kNoMatch},
      {"malformed JSON", "{", std::nullopt, "EOF while parsing an object"},
  };
  for (const auto& c : cases) {
    auto read = velpra::json::read<StoredForm>(c.text);
    if (c.form) {
      EXPECT_EQ(read, *c.form) << c.what;
    } else {
      // Stops here on an unexpected success, because the next line reads an error that would not
      // exist.
      ASSERT_FALSE(read) << c.what;
      EXPECT_EQ(read.error().message, c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace vorl::use
