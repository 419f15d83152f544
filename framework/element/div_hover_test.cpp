// Hover looks of a div: those that only recolour are shown by presenting the last frame again,
// without a render; the others draw the view again.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/testing/test_window.h"

namespace fw {
namespace {

const Hsla kWhite = rgb(0xffffff), kRed = rgb(0xff0000), kBlue = rgb(0x0000ff),
           kGrey = rgb(0x808080), kBlack = rgb(0x000000), kGreen = rgb(0x00ff00);

StyleRefinement recolour(Hsla background, Hsla border) {
  StyleRefinement look;
  look.background = Fill(background);
  look.border_color = border;
  return look;
}

struct HoverFixture {
  TestApp t;
  int renders = 0;
  std::vector<bool> told;
  testing::TestWindow w{
      t, {400, 200}, [this](Window&, App&) {
        ++renders;
        Div root = div().size_full();
        auto box = [](const char* id, float left) {
          return div().id(id).absolute().left(px(left)).top(px(10)).size(px(50));
        };
        root.child(
            box("card", 10)
                .bg(kWhite)
                .border(1)
                .border_color(kGrey)
                .hover(recolour(kRed, kBlue))
                .on_hover_without_render([this](bool on, Window&, App&) { told.push_back(on); }));
        root.child(box("row", 80)
                       .bg(kGrey)
                       .text_color(kBlack)
                       .hover_colors({{kGrey, kGreen}})
                       .child(text("Go")));
        root.child(box("group", 150)
                       .group("g")
                       .child(div().id("layer").size(px(20)).bg(kWhite).group_hover(
                           "g", recolour(kBlue, kBlue))));
        StyleRefinement faded;
        faded.opacity = 0.5f;
        root.child(box("fading", 220).bg(kWhite).hover(std::move(faded)));
        return AnyElement(std::move(root));
      }};

  // The backgrounds of the quads drawn over `at`, in paint order.
  std::vector<Hsla> backgrounds_at(Point at) {
    std::vector<Hsla> out;
    for (const auto& p : w.window().scene().primitives) {
      const auto* q = std::get_if<PaintQuad>(&p.kind);
      if (q && q->bounds.contains(at) && q->background &&
          std::holds_alternative<Hsla>(*q->background))
        out.push_back(std::get<Hsla>(*q->background));
    }
    return out;
  }
};

TEST(DivHover, RecolouringLooksFollowThePointerWithoutARender) {
  HoverFixture f;
  f.w.draw();
  const int first = f.renders;
  EXPECT_EQ(f.backgrounds_at({35, 35}), std::vector<Hsla>{kWhite});

  f.w.move_to({35, 35});
  f.w.draw();
  EXPECT_EQ(f.renders, first);
  EXPECT_EQ(f.backgrounds_at({35, 35}), std::vector<Hsla>{kRed});
  EXPECT_EQ(f.w.style_of("card")->border_color, kBlue);
  // The hover listener is told between frames, once.
  EXPECT_EQ(f.told, std::vector<bool>{true});

  // Colours of the subtree: the box and the text.
  f.w.move_to({100, 30});
  f.w.draw();
  EXPECT_EQ(f.renders, first);
  EXPECT_EQ(f.backgrounds_at({35, 35}), std::vector<Hsla>{kWhite});
  EXPECT_EQ(f.w.style_of("card")->border_color, kGrey);
  EXPECT_EQ(f.backgrounds_at({100, 30}), std::vector<Hsla>{kGreen});
  EXPECT_EQ(f.told, (std::vector<bool>{true, false}));

  // A group's member follows the group's hitbox.
  f.w.move_to({190, 50});
  f.w.draw();
  EXPECT_EQ(f.renders, first);
  EXPECT_EQ(f.backgrounds_at({160, 20}), std::vector<Hsla>{kBlue});
  EXPECT_EQ(f.backgrounds_at({100, 30}), std::vector<Hsla>{kGrey});

  // A render for another reason keeps the look under the pointer.
  f.w.refresh();
  EXPECT_EQ(f.renders, first + 1);
  EXPECT_EQ(f.backgrounds_at({160, 20}), std::vector<Hsla>{kBlue});
  f.w.leave();
  f.w.draw();
  EXPECT_EQ(f.backgrounds_at({160, 20}), std::vector<Hsla>{kWhite});
  EXPECT_EQ(f.renders, first + 1);
  // The card's hitbox of the new render keeps its watch: the listener is told again.
  f.w.move_to({35, 35});
  f.w.draw();
  EXPECT_EQ(f.told, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(f.renders, first + 1);
}

// A listener that does not draw again is registered anew by every render: across many renders it
// is still told once on enter and once on leave, and it is the last render's listener that is told.
TEST(DivHover, AQuietListenerKeptAcrossRendersIsToldOncePerChangeByTheLastRender) {
  TestApp t;
  int renders = 0;
  std::vector<std::pair<int, bool>> told;
  testing::TestWindow w{t, {200, 100}, [&](Window&, App&) {
                          const int render = ++renders;
                          return AnyElement(div().size_full().child(
                              div().id("card").size(px(50)).on_hover_without_render(
                                  [&told, render](bool on, Window&, App&) {
                                    told.emplace_back(render, on);
                                  })));
                        }};
  w.draw();
  for (int i = 0; i < 3; ++i) w.refresh();
  w.move_to({20, 20});
  w.draw();
  w.draw();
  EXPECT_EQ(told, (std::vector<std::pair<int, bool>>{{renders, true}}));
  for (int i = 0; i < 3; ++i) w.refresh();
  w.move_to({150, 20});
  w.draw();
  w.draw();
  EXPECT_EQ(told, (std::vector<std::pair<int, bool>>{{renders - 3, true}, {renders, false}}));
}

// Listeners that draw again keep nothing once told the pointer left, and a frame with nothing
// hovered looks nothing up: each change is still told once, whatever else is hovered or kept.
TEST(DivHover, ListenersAreToldEachChangeOnceAsThePointerGoesFromCardToCard) {
  TestApp t;
  std::map<std::string, std::vector<bool>> told;
  bool quiet_shown = false;
  testing::TestWindow w{
      t, {300, 100}, [&](Window&, App&) {
        Div root = div().size_full();
        auto card = [&](const char* id, float left, bool renders) {
          auto tell = [&told, id](bool on, Window&, App&) { told[id].push_back(on); };
          Div d = div().id(id).absolute().left(px(left)).top(px(10)).size(px(50));
          return renders ? std::move(d).on_hover(tell) : std::move(d).on_hover_without_render(tell);
        };
        root.child(card("a", 10, true));
        root.child(card("b", 80, true));
        if (quiet_shown) root.child(card("quiet", 150, false));
        return AnyElement(std::move(root));
      }};
  w.draw();
  struct Step {
    std::optional<Point> at;  // none: the pointer leaves the window
    bool quiet_shown;         // its kept flag lives as long as it is drawn
    std::map<std::string, std::vector<bool>> told;
  };
  const Step steps[] = {
      {Point{20, 20}, false, {{"a", {true}}}},
      {Point{90, 20}, false, {{"a", {true, false}}, {"b", {true}}}},
      {Point{250, 20}, false, {{"a", {true, false}}, {"b", {true, false}}}},
      {Point{20, 20}, true, {{"a", {true, false, true}}, {"b", {true, false}}}},
      {Point{160, 20},
       true,
       {{"a", {true, false, true, false}}, {"b", {true, false}}, {"quiet", {true}}}},
      {Point{90, 20},
       true,
       {{"a", {true, false, true, false}}, {"b", {true, false, true}}, {"quiet", {true, false}}}},
      {std::nullopt,
       false,
       {{"a", {true, false, true, false}},
        {"b", {true, false, true, false}},
        {"quiet", {true, false}}}},
  };
  for (const Step& step : steps) {
    quiet_shown = step.quiet_shown;
    if (step.at) {
      w.move_to(*step.at);
    } else {
      w.leave();
    }
    w.draw();
    w.refresh();
    EXPECT_EQ(told, step.told) << (step.at ? step.at->x : -1.f);
  }
}

// Hitboxes are new in every render: the scene presented after a render that draws the same looks
// must equal the last one, or the window paints every hover look again at every render.
TEST(DivHover, ARenderOfTheSameLooksPresentsTheSameScene) {
  HoverFixture f;
  f.w.draw();
  for (const Point at : {Point{300, 150}, Point{35, 35}, Point{190, 50}}) {
    f.w.move_to(at);
    f.w.draw();
    const Scene before = f.w.window().scene();
    const int renders = f.renders;
    f.w.refresh();
    ASSERT_EQ(f.renders, renders + 1);
    EXPECT_TRUE(f.w.window().scene().primitives == before.primitives)
        << "pointer at " << at.x << ", " << at.y;
  }
  f.w.move_to({35, 35});
  f.w.draw();
  EXPECT_EQ(f.backgrounds_at({35, 35}), std::vector<Hsla>{kRed});
}

TEST(DivHover, ALookBeyondColoursDrawsTheViewAgain) {
  HoverFixture f;
  f.w.draw();
  const int first = f.renders;
  f.w.move_to({245, 35});
  f.w.draw();
  EXPECT_EQ(f.renders, first + 1);
  EXPECT_FLOAT_EQ(f.w.style_of("fading")->opacity, 0.5f);
  for (const auto& p : f.w.window().scene().primitives) {
    const auto* q = std::get_if<PaintQuad>(&p.kind);
    if (q && q->bounds.contains({245, 35})) { EXPECT_FLOAT_EQ(p.opacity, 0.5f); }
  }
}

}  // namespace
}  // namespace fw
