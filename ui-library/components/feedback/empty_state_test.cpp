/*
 * Mounts empty-state blocks in a test window and checks which parts appear, how they are named for
 * accessibility, and which padding and ring the root gets. Each test describes a block in a
 * lambda, and EmptyFixture renders it and looks elements up by id. Ids follow from the title: a
 * block titled "x" is "empty-x", and its parts are children of that id.
 */
#include "ui-library/components/feedback/empty_state.h"

#include <gtest/gtest.h>

#include "framework/element/div.h"
#include "ui-library/components/overlay/overlay_testing.h"

namespace vorl::components {
namespace {

using overlay_testing::full_root;
using overlay_testing::Harness;

struct EmptyFixture {
  Harness h;
  // Takes a function and not an Empty because render() consumes the block, so each render needs a
  // fresh one. The callback keeps its own copy of make, which lets it outlive the constructor's
  // parameter.
  explicit EmptyFixture(std::function<Empty()> make, fw::Size size = {800, 600}) : h(size) {
    h.set([make](fw::Window&, fw::App&) -> fw::AnyElement {
      fw::Div root = full_root();
      root.child(make());
      return root;
    });
    h.refresh();
  }
  bool has(const fw::ElementId& id) { return h.win->find(id).has_value(); }
  // Returns the first node with the role, or null. The pointer refers to the node in the window's
  // tree and is not a copy.
  const fw::accessibility::Node* node(fw::accessibility::Role role) {
    for (const auto& n : h.window().accessibility_tree().nodes)
      if (n.role == role) return &n;
    return nullptr;
  }
};

TEST(EmptyState, TitleDescriptionIconAndTheGroupLabel) {
  EmptyFixture f([] {
    return set_empty_state_icon(new_empty_state("No bookmarks yet"), "i-lucide-bookmark")
        .with_description("Bookmark a page while reading.");
  });
  EXPECT_TRUE(f.has("empty-No bookmarks yet"));
  ASSERT_NE(f.node(fw::accessibility::Role::Group), nullptr);
  EXPECT_EQ(f.node(fw::accessibility::Role::Group)->name,
            "No bookmarks yet: Bookmark a page while reading.");
  const auto* heading = f.node(fw::accessibility::Role::Heading);
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->properties.level, 2);
  // The parts are named children of the block's id.
  const fw::ElementId block("empty-No bookmarks yet");
  EXPECT_EQ(f.h.win->find(fw::child_id(block, "title"))->size.height, 24);  // 16 px on 24 px lines
  EXPECT_TRUE(f.has(fw::child_id(block, "description")));

  EmptyFixture untitled([] { return new_empty_state("").with_description("Nothing."); });
  // The title is set although it is empty, so the label keeps the separator. An alert's label
  // drops it in the same case.
  EXPECT_EQ(untitled.node(fw::accessibility::Role::Group)->name, ": Nothing.");
  EXPECT_TRUE(untitled.has(fw::child_id("empty-", "title")));  // an empty title still counts
}

TEST(EmptyState, LeadingVisualPrecedence) {
  auto avatar = [] { return fw::AnyElement(fw::div().id("avatar").size(fw::px(20))); };
  // loading with an avatar: the spinner, no avatar
  EmptyFixture loading([&] { return new_empty_state("x").with_loading(true).with_avatar(avatar()); });
  EXPECT_TRUE(loading.has(fw::child_id("empty-x", "loading")));
  EXPECT_FALSE(loading.has("avatar"));
  // a leading element wins over both, with no spinner
  EmptyFixture leading([&] {
    return new_empty_state("x").with_loading(true).with_avatar(avatar()).with_leading(
        fw::AnyElement(fw::div().id("mine").size(fw::px(10))));
  });
  EXPECT_TRUE(leading.has("mine"));
  EXPECT_FALSE(leading.has(fw::child_id("empty-x", "loading")));
  // a header replaces visual, title and description
  EmptyFixture header([] {
    // All the parts a header replaces are set here, so the missing title below is due to the
    // header and not to an unset field.
    return set_empty_state_icon(new_empty_state("x"), "i-lucide-bookmark")
        .with_description("d")
        .with_header(fw::AnyElement(fw::div().id("head").size(fw::px(10))));
  });
  EXPECT_TRUE(header.has("head"));
  EXPECT_FALSE(header.has(fw::child_id("empty-x", "title")));
}

TEST(EmptyState, BodyReplacesTheActionsWhichTakeTheBlocksSize) {
  EmptyFixture actions([] {
    // The button asks for Xs inside an Xl block, so the height check below fails if the button's
    // own size survives.
    return new_empty_state("Page not found")
        .with_size(ComponentSize::Xl)
        .with_action(new_button("go-home", "Go home").with_size(ComponentSize::Xs));
  });
  EXPECT_EQ(actions.h.win->find("go-home")->size.height, button_metrics(ComponentSize::Xl).height);
  EmptyFixture body([] {
    return new_empty_state("x")
        .with_action(new_button("go-home", "Go home"))
        .with_body(fw::AnyElement(fw::div().id("body").size(fw::px(10))));
  });
  EXPECT_TRUE(body.has("body"));
  EXPECT_FALSE(body.has("go-home"));
}

TEST(EmptyState, PaddingFollowsTheReachedBreakpoint) {
  // Each pair sits right on or just below a breakpoint, which shows that 640 and 1024 themselves
  // already belong to the wider step.
  for (auto [width, pad] : {std::pair{639.0f, 16.0f}, {640.0f, 24.0f}, {1023.0f, 24.0f},
                            {1024.0f, 32.0f}}) {
    EmptyFixture f([] { return new_empty_state("x"); }, {width, 400});
    EXPECT_EQ(f.h.win->style_of("empty-x")->layout.padding.top, fw::px(pad)) << width;
  }
}

TEST(EmptyState, RingIsAnOverlayOnATranslucentBackgroundElseAShadow) {
  EmptyFixture tinted([] { return new_empty_state("x").with_variant(EmptyVariant::TintedBordered); });
  // This variant has a ring too, but its half-transparent background sends it to the overlay
  // child, so the root itself must have no shadow.
  EXPECT_TRUE(tinted.h.win->style_of("empty-x")->box_shadow.empty());
  EmptyFixture bordered([] { return new_empty_state("x"); });
  const auto shadows = bordered.h.win->style_of("empty-x")->box_shadow;
  ASSERT_EQ(shadows.size(), 1u);
  EXPECT_EQ(shadows[0].spread, 1);
  EXPECT_EQ(shadows[0].blur, 0);
  EmptyFixture plain([] { return new_empty_state("x").with_variant(EmptyVariant::Plain); });
  EXPECT_FALSE(plain.h.win->style_of("empty-x")->background.has_value());
}

}  // namespace
}  // namespace vorl::components
