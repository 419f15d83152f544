#include "framework/scene/scene_damage.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

namespace fw {
namespace {

constexpr Bounds kViewport{{0, 0}, {400, 300}};

Primitive quad(Bounds b, std::uint32_t color = 0x336699) {
  return Primitive{PaintQuad{b, {}, Fill{rgb(color)}, {}, {}, {}}, kViewport, {}, 1};
}

bool holds(const std::vector<Bounds>& rects, const Bounds& b) {
  for (const Bounds& r : rects) {
    if (r.left() <= b.left() && r.top() <= b.top() && r.right() >= b.right() &&
        r.bottom() >= b.bottom()) {
      return true;
    }
  }
  return false;
}

float total_area(const std::vector<Bounds>& rects) {
  float sum = 0;
  for (const Bounds& r : rects) sum += r.size.width * r.size.height;
  return sum;
}

TEST(SceneDamage, AlikeFramesHaveNoneAndAChangeCoversWhatWasAndWhatIs) {
  Scene before;
  for (int i = 0; i < 10; ++i) {
    before.primitives.push_back(quad({{10.0f * i, 10}, {8, 8}}));
  }
  EXPECT_TRUE(scene_damage(before, before, kViewport).empty());

  // A countdown bar shrinks: only its old extent is damaged, not the rest.
  Scene after = before;
  std::get<PaintQuad>(after.primitives[4].kind).bounds.size.width = 3;
  auto rects = scene_damage(before, after, kViewport);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_TRUE(holds(rects, {{40, 10}, {8, 8}}));
  EXPECT_LT(total_area(rects), 200);

  // Moved: both places.
  after = before;
  std::get<PaintQuad>(after.primitives[0].kind).bounds.origin = {300, 200};
  rects = scene_damage(before, after, kViewport);
  EXPECT_TRUE(holds(rects, {{0, 10}, {8, 8}}));
  EXPECT_TRUE(holds(rects, {{300, 200}, {8, 8}}));
  EXPECT_LT(total_area(rects), 1000) << "two small pieces, not their union";
}

TEST(SceneDamage, InsertedAndRemovedPrimitivesDamageOnlyThemselves) {
  Scene before;
  for (int i = 0; i < 20; ++i) before.primitives.push_back(quad({{15.0f * i, 50}, {10, 10}}));
  Scene after = before;
  const Primitive hover = quad({{100, 100}, {30, 20}}, 0xff0000);
  after.primitives.insert(after.primitives.begin() + 7, hover);
  for (const auto& [from, to] : {std::pair{&before, &after}, std::pair{&after, &before}}) {
    auto rects = scene_damage(*from, *to, kViewport);
    EXPECT_TRUE(holds(rects, {{100, 100}, {30, 20}}));
    EXPECT_LT(total_area(rects), 1000);
  }
}

TEST(SceneDamage, ReachFollowsShadowsClipsTransformsAndOpacity) {
  struct Case {
    const char* name;
    Primitive p;
    Bounds must_hold;      // painted there
    Bounds must_not_hold;  // never painted there
  };
  Primitive shadow{PaintShadow{{{100, 100}, {40, 40}}, {}, BoxShadow{{0, 8}, 12, 2, rgb(0)}},
                   kViewport, {}, 1};
  Primitive clipped = quad({{0, 0}, {200, 200}});
  clipped.clip = {{10, 10}, {20, 20}};
  Primitive moved = quad({{0, 0}, {10, 10}});
  moved.transform = Transform::translation(200, 100);
  Primitive turned{PaintSvg{{{50, 50}, {20, 20}}, "<svg/>", rgb(0), 0.7f}, kViewport, {}, 1};
  const Case cases[] = {
      {"shadow blurs below and around its box", shadow, {{82, 90}, {76, 76}}, {{0, 0}, {50, 50}}},
      {"clip cuts the quad", clipped, {{10, 10}, {20, 20}}, {{40, 40}, {100, 100}}},
      {"transform carries it", moved, {{200, 100}, {10, 10}}, {{0, 0}, {10, 10}}},
      {"a turned glyph covers its circle", turned, {{46, 46}, {28, 28}}, {{100, 100}, {5, 5}}},
  };
  for (const Case& c : cases) {
    const Bounds reach = primitive_reach(c.p);
    EXPECT_TRUE(holds({reach}, c.must_hold)) << c.name;
    EXPECT_TRUE(intersect(reach, c.must_not_hold).size.width == 0 ||
                intersect(reach, c.must_not_hold).size.height == 0)
        << c.name;
  }
  Primitive hidden = quad({{0, 0}, {10, 10}});
  hidden.opacity = 0;
  EXPECT_EQ(primitive_reach(hidden).size.width, 0) << "nothing painted, nothing damaged";
}

TEST(SceneDamage, WhatReachesTheViewportIsWhereItIsPlacedWhateverItsOpacity) {
  Primitive below = quad({{0, 320}, {100, 20}});
  Primitive cut = quad({{0, 100}, {100, 20}});
  cut.clip = {{0, 0}, {400, 50}};  // a row scrolled past its list's box
  Primitive carried = quad({{0, 320}, {100, 20}});
  carried.clip = {{0, 0}, {400, 400}};
  carried.transform = Transform::translation(0, -100);
  Primitive faded = quad({{10, 10}, {10, 10}});
  faded.opacity = 0;
  // A text reaches down to its clip's end: one above the viewport, clipped to it, still may.
  Primitive text{
      PaintText{{{0, -40}, {100, 20}}, "words", {}, 16, 20, {}, false}, kViewport, {}, 1};
  const std::pair<const char*, std::pair<Primitive, bool>> cases[] = {
      {"below the viewport", {below, false}},
      {"cut away by its clip", {cut, false}},
      {"carried into it by its transform", {carried, true}},
      {"at opacity 0 inside it", {faded, true}},
      {"a text above it", {text, true}},
  };
  for (const auto& [name, c] : cases) {
    EXPECT_EQ(reaches_viewport(c.first, kViewport), c.second) << name;
  }
}

TEST(SceneDamage, ManyScatteredChangesMergeIntoAFewRectanglesHoldingThemAll) {
  Scene before, after;
  for (int i = 0; i < 40; ++i) {
    const Bounds b{{static_cast<float>((i * 37) % 390), static_cast<float>((i * 53) % 290)}, {6, 6}};
    before.primitives.push_back(quad(b, 0x000000));
    after.primitives.push_back(quad(b, 0xffffff));
  }
  auto rects = scene_damage(before, after, kViewport);
  EXPECT_LE(rects.size(), 8u);
  for (const Primitive& p : after.primitives) {
    EXPECT_TRUE(holds(rects, intersect(std::get<PaintQuad>(p.kind).bounds, kViewport)));
  }
  for (const Bounds& r : rects) {
    EXPECT_TRUE(holds({kViewport}, r)) << "kept inside the window";
  }

  // A page switch changes everything: one rectangle, found without merging pieces pairwise.
  Scene page, other;
  for (int i = 0; i < 20'000; ++i) {
    const Bounds b{{static_cast<float>(i % 390), static_cast<float>((i / 390) % 290)}, {4, 4}};
    page.primitives.push_back(quad(b, 0x000000));
    other.primitives.push_back(quad(b, 0x00ff00));
  }
  rects = scene_damage(page, other, kViewport);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_TRUE(holds(rects, {{0, 0}, {394, 55}}));
}

// A list of rows in a viewport clip, scrolled down by `offset`, over a flat backdrop and maybe
// under a floating badge. With `cut`, the rows from the 15th on (out of sight at either offset
// used here) have an empty clip at the window's corner, as a window records one cut away wholly.
Scene scrolled_rows(float offset, bool badge, std::uint32_t backdrop = 0xffffff, bool cut = false) {
  constexpr Bounds kList{{20, 40}, {200, 200}};
  Scene s;
  s.primitives.push_back(quad(kViewport, backdrop));
  for (int i = 0; i < 30; ++i) {
    Primitive row = quad({{20, 40 + 20.0f * i - offset}, {200, 18}}, 0x050505 * static_cast<std::uint32_t>(i));
    row.clip = kList;
    if (cut && i >= 15) row.clip = Bounds{};
    s.primitives.push_back(row);
  }
  if (badge) s.primitives.push_back(quad({{150, 100}, {40, 20}}, 0xff0000));
  return s;
}

float overlap(const std::vector<Bounds>& rects, const Bounds& b) {
  float sum = 0;
  for (const Bounds& r : rects) {
    const Bounds i = intersect(r, b);
    if (i.size.width > 0 && i.size.height > 0) sum += i.size.width * i.size.height;
  }
  return sum;
}

TEST(SceneScroll, AMovedRunMovesItsAreaAndRepaintsOnlyWhatItCannotMove) {
  const Scene top = scrolled_rows(0, false);
  // Rows cut away wholly by the list move too but show nowhere: the area is the list's still.
  for (bool cut : {false, true}) {
    const auto scroll = scene_scroll(scrolled_rows(0, false, 0xffffff, cut),
                                     scrolled_rows(30, false, 0xffffff, cut), kViewport, 1,
                                     primitive_reach);
    ASSERT_TRUE(scroll.has_value()) << cut;
    EXPECT_EQ(scroll->offset.y, -30) << cut;
    EXPECT_EQ(scroll->area, (Bounds{{20, 40}, {200, 170}}))
        << "the list but the uncovered strip; " << cut;
    EXPECT_TRUE(holds(scroll->damage, {{20, 210}, {200, 30}}))
        << "the strip that came into view; " << cut;
    EXPECT_EQ(overlap(scroll->damage, scroll->area), 0) << "nothing moved is painted again; " << cut;
  }

  struct Case {
    const char* name;
    Scene after;
    float scale;
    bool scrolls;
  };
  const Case cases[] = {
      {"alike frames", top, 1, false},
      {"a fractional offset", scrolled_rows(10.5f, false), 1, false},
      {"whole device pixels at scale 2", scrolled_rows(10.5f, false), 2, true},
      {"no whole pixels at scale 1.5", scrolled_rows(10.5f, false), 1.5f, false},
      {"whole pixels at scale 1.5", scrolled_rows(10, false), 1.5f, true},
      {"moved too far to spare anything", scrolled_rows(190, false), 1, false},
      {"the backdrop changed too", scrolled_rows(30, false, 0xeeeeee), 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scene_scroll(top, c.after, kViewport, c.scale, primitive_reach).has_value(),
              c.scrolls)
        << c.name;
  }

  // A badge over the list stays: it is painted again where it is and where the move took it.
  const auto under =
      scene_scroll(scrolled_rows(0, true), scrolled_rows(30, true), kViewport, 1, primitive_reach);
  ASSERT_TRUE(under.has_value());
  EXPECT_TRUE(holds(under->damage, {{150, 100}, {40, 20}}));
  EXPECT_TRUE(holds(under->damage, {{150, 70}, {40, 20}}));
  EXPECT_LT(overlap(under->damage, under->area), 0.25f * 200 * 170);
}

// A scroll's frames in a row, each search handed what the one before found of the reaches:
// the same scrolls as searches from nothing, with the reaches of the frame before not asked again.
TEST(SceneScroll, ReachesFoundForAFrameServeTheSearchFromIt) {
  // The badge floats over the list; the middle frame holds a row more, out of sight, so the
  // badge's place in the list differs from frame to frame.
  Scene middle = scrolled_rows(30, true);
  middle.primitives.insert(middle.primitives.end() - 1, quad({{20, 700}, {200, 18}}));
  const Scene frames[] = {scrolled_rows(0, true), middle, scrolled_rows(60, true)};
  std::size_t asked = 0;
  const std::function<Bounds(const Primitive&)> counted = [&](const Primitive& p) {
    ++asked;
    return primitive_reach(p);
  };
  FoundReaches found;
  for (std::size_t k = 1; k < std::size(frames); ++k) {
    const auto fresh = scene_scroll(frames[k - 1], frames[k], kViewport, 1, primitive_reach);
    asked = 0;
    const auto carried = scene_scroll(frames[k - 1], frames[k], kViewport, 1, counted, &found);
    ASSERT_TRUE(fresh.has_value()) << k;
    ASSERT_TRUE(carried.has_value()) << k;
    EXPECT_EQ(carried->area, fresh->area) << k;
    EXPECT_EQ(carried->offset, fresh->offset) << k;
    EXPECT_EQ(carried->damage, fresh->damage) << k;
    const auto& now = frames[k].primitives;
    ASSERT_EQ(found.size(), now.size()) << k;
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (found[i]) { EXPECT_EQ(*found[i], primitive_reach(now[i])) << k << " primitive " << i; }
    }
    // The backdrop and the badge did not change: their reaches are taken as found.
    EXPECT_TRUE(found.front() && found.back()) << k;
    if (k > 1) {
      const std::size_t asked_carried = asked;
      asked = 0;
      scene_scroll(frames[k - 1], frames[k], kViewport, 1, counted);
      EXPECT_LT(asked_carried, asked) << k;
    }
  }
  // What was found of a scene of another length is not taken for this one.
  FoundReaches other(3, Bounds{{0, 0}, {1, 1}});
  const auto scroll = scene_scroll(frames[0], frames[1], kViewport, 1, primitive_reach, &other);
  ASSERT_TRUE(scroll.has_value());
  EXPECT_EQ(scroll->damage,
            scene_scroll(frames[0], frames[1], kViewport, 1, primitive_reach)->damage);
  EXPECT_EQ(other.size(), frames[1].primitives.size());
}

// `scrolled_rows` as a window records it: the list names its scrolling area.
Scene named(Scene s, float offset, Bounds box = {{20, 40}, {200, 200}}) {
  s.scrolls.push_back({7, box, {0, -offset}});
  return s;
}

TEST(SceneScroll, TakesOnlyTheStepTheScrolledAreaNames) {
  // Rows alike but for every third: many offsets match some of them, the area names one.
  const auto alike = [](float offset) {
    Scene s = scrolled_rows(offset, false);
    for (std::size_t i = 1; i < s.primitives.size(); ++i) {
      std::get<PaintQuad>(s.primitives[i].kind).background =
          Fill{rgb(i % 3 == 0 ? 0x112233 : 0x445566)};
    }
    return s;
  };
  const auto scroll =
      scene_scroll(named(alike(0), 0), named(alike(30), 30), kViewport, 1, primitive_reach);
  ASSERT_TRUE(scroll.has_value());
  EXPECT_EQ(scroll->offset, (Point{0, -30}));

  struct Case {
    const char* name;
    Scene before, after;
    std::optional<float> step;
  };
  const Case cases[] = {
      {"the named step", named(scrolled_rows(0, false), 0), named(scrolled_rows(30, false), 30),
       -30},
      {"rows laid out anew by another step than the area's", named(scrolled_rows(0, false), 0),
       named(scrolled_rows(30, false), 40), std::nullopt},
      {"an area that did not move, with rows that did", named(scrolled_rows(0, false), 0),
       named(scrolled_rows(30, false), 0), std::nullopt},
      {"a step that keeps too little of the area", named(scrolled_rows(0, false), 0),
       named(scrolled_rows(180, false), 180), std::nullopt},
      {"no area named in the first frame: the step is voted for", scrolled_rows(0, false),
       named(scrolled_rows(30, false), 30), -30},
  };
  for (const Case& c : cases) {
    const auto found = scene_scroll(c.before, c.after, kViewport, 1, primitive_reach);
    ASSERT_EQ(found.has_value(), c.step.has_value()) << c.name;
    if (found) { EXPECT_EQ(found->offset.y, *c.step) << c.name; }
  }
}

// A page beside a sidebar that narrows: the list's area and its rows move left together, its
// offset stays. The area's own step is the one taken, and what moved is not painted again.
TEST(SceneScroll, AnAreaThatMovesCarriesItsContentWithIt) {
  const Bounds box{{20, 40}, {200, 200}};
  const auto beside = [&](float dx, float offset, bool rows_follow) {
    Scene s = scrolled_rows(offset, false);
    for (std::size_t i = 1; i < s.primitives.size(); ++i) {
      s.primitives[i].clip.origin.x -= dx;
      if (rows_follow) std::get<PaintQuad>(s.primitives[i].kind).bounds.origin.x -= dx;
    }
    Bounds moved = box;
    moved.origin.x -= dx;
    return named(std::move(s), offset, moved);
  };
  const auto scroll = scene_scroll(beside(0, 0, true), beside(12, 0, true), kViewport, 1,
                                   primitive_reach);
  ASSERT_TRUE(scroll.has_value());
  EXPECT_EQ(scroll->offset, (Point{-12, 0}));
  EXPECT_EQ(overlap(scroll->damage, scroll->area), 0) << "nothing moved is painted again";

  struct Case {
    const char* name;
    Scene after;
    std::optional<Point> step;
  };
  const Case cases[] = {
      {"moved and scrolled at once", beside(12, 30, true), Point{-12, -30}},
      {"an area that moved without its rows", beside(12, 0, false), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = scene_scroll(beside(0, 0, true), c.after, kViewport, 1, primitive_reach);
    ASSERT_EQ(found.has_value(), c.step.has_value()) << c.name;
    if (found) { EXPECT_EQ(found->offset, *c.step) << c.name; }
  }
}

// A wide page beside a narrowing sidebar, under its header: a band with a bottom border and no
// fill, as wide as the page, a tenth of the moved area at most. It grows with the page, and only
// its edges are painted again, not the band.
TEST(SceneScroll, AHeaderBandThatGrowsWithAMovedPageRepaintsOnlyItsEdges) {
  constexpr Bounds kWindow{{0, 0}, {1200, 800}};
  const auto page = [&](float left) {
    const auto in_window = [&](Primitive p) {
      p.clip = kWindow;
      return p;
    };
    Scene s;
    s.primitives.push_back(in_window(quad(kWindow, 0xffffff)));
    const Bounds band{{left, 0}, {1200 - left, 64}};
    s.primitives.push_back(Primitive{
        PaintQuad{band, {}, std::nullopt, {0, 0, 1, 0}, rgb(0x888888), {}}, kWindow, {}, 1});
    s.primitives.push_back(in_window(quad({{left + 24, 16}, {120, 32}}, 0x224466)));
    const Bounds list{{left, 64}, {1200 - left, 736}};
    for (int i = 0; i < 30; ++i) {
      Primitive row = quad({{left + 24, 80 + 24.0f * i}, {800, 18}},
                           0x050505 * static_cast<std::uint32_t>(i));
      row.clip = list;
      s.primitives.push_back(row);
    }
    s.scrolls.push_back({7, list, {0, 0}});
    return s;
  };
  const auto scroll = scene_scroll(page(240), page(228), kWindow, 1, primitive_reach);
  ASSERT_TRUE(scroll.has_value());
  EXPECT_EQ(scroll->offset, (Point{-12, 0}));
  const Bounds inside_band = intersect(scroll->area, {{240, 4}, {900, 56}});
  ASSERT_TRUE(inside_band.size.width > 0 && inside_band.size.height > 0);
  EXPECT_EQ(overlap(scroll->damage, inside_band), 0) << "the band's inside is not painted again";
}

// Many primitives built out of sight (cut away wholly) before a scrolled list or among its rows,
// gone in the next frame, stand between the pairs: the rows past them still find their partners,
// and the scroll is the one found without them.
TEST(SceneScroll, PartnersFarPastTheLastPairAreFound) {
  const auto with_gone = [](Scene s, std::ptrdiff_t at) {
    Primitive hidden = quad({{20, 0}, {200, 18}});
    hidden.clip = Bounds{};
    s.primitives.insert(s.primitives.begin() + at, 150, hidden);
    return s;
  };
  const Scene after = named(scrolled_rows(30, false), 30);
  const auto plain =
      scene_scroll(named(scrolled_rows(0, false), 0), after, kViewport, 1, primitive_reach);
  ASSERT_TRUE(plain.has_value());
  for (std::ptrdiff_t at : {1, 8}) {
    const auto far = scene_scroll(named(with_gone(scrolled_rows(0, false), at), 0), after,
                                  kViewport, 1, primitive_reach);
    ASSERT_TRUE(far.has_value()) << at;
    EXPECT_EQ(far->offset, plain->offset) << at;
    EXPECT_EQ(far->area, plain->area) << at;
    EXPECT_EQ(far->damage, plain->damage) << at;
  }
}

// Each row a box with a tint of another colour over it at the same place: every shape finds its
// own partner, though two land on each place. A search for the same step over other scenes in
// between gives the same answer again.
TEST(SceneScroll, ShapesLandingOnOnePlaceEachFindTheirOwnPartner) {
  const auto tinted = [](float offset) {
    Scene s = scrolled_rows(offset, false);
    Scene out;
    for (const Primitive& p : s.primitives) {
      out.primitives.push_back(p);
      if (out.primitives.size() == 1) continue;  // the backdrop
      Primitive tint = p;
      std::get<PaintQuad>(tint.kind).background = Fill{rgb(0xabcdef)};
      out.primitives.push_back(tint);
    }
    return named(std::move(out), offset);
  };
  const auto first = scene_scroll(tinted(0), tinted(30), kViewport, 1, primitive_reach);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->offset, (Point{0, -30}));
  EXPECT_EQ(first->area, (Bounds{{20, 40}, {200, 170}}));
  EXPECT_EQ(overlap(first->damage, first->area), 0) << "nothing moved is painted again";
  ASSERT_TRUE(
      scene_scroll(named(scrolled_rows(0, true), 0), named(scrolled_rows(60, true), 60), kViewport,
                   1, primitive_reach)
          .has_value());
  const auto again = scene_scroll(tinted(0), tinted(30), kViewport, 1, primitive_reach);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->area, first->area);
  EXPECT_EQ(again->damage, first->damage);
}

// A list that scrolls only down clips its rows across the whole window: the pixels moved are the
// rows', not the window's width, so moving spares painting the rest of that band.
TEST(SceneScroll, MovesOnlyWhatTheRowsPaintUnderAClipOpenAcross) {
  const auto rows = [](float offset) {
    Scene s = scrolled_rows(offset, false);
    for (std::size_t i = 1; i < s.primitives.size(); ++i) {
      s.primitives[i].clip = {{0, 40}, {400, 200}};
    }
    return named(std::move(s), offset, {{0, 40}, {400, 200}});
  };
  const auto scroll = scene_scroll(rows(0), rows(30), kViewport, 1, primitive_reach);
  ASSERT_TRUE(scroll.has_value());
  EXPECT_GE(scroll->area.left(), 16);
  EXPECT_LE(scroll->area.right(), 224);
  for (const Bounds& b : scroll->damage) {
    EXPECT_TRUE(b.left() >= 16 && b.right() <= 224) << b.left() << " " << b.right();
  }
}

}  // namespace
}  // namespace fw
