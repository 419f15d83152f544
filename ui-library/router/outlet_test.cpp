#include "ui-library/router/outlet.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

#include "framework/element/div.h"
#include "framework/window/render_alone.h"
#include "framework/window/testing/test_window.h"
#include "ui-library/router/testing/router_fixture.h"

namespace vorl::router {
namespace {

using testing::RouterTest;

// A page that keeps a scroll offset as element state; `scroll_to` sets it at the next render.
struct Page {
  std::string name;
  std::optional<int> scroll_to;
  int seen = -1;
  fw::AnyElement render(fw::Window& window, fw::Context<Page>&) {
    seen = window.with_element_state<int>("scroll", [&](std::optional<int> v, fw::Window&) {
      int next = scroll_to ? *scroll_to : v.value_or(0);
      return std::pair(next, next);
    });
    scroll_to.reset();
    return fw::AnyElement(fw::div().size_full());
  }
};

// A level with child routes: draws the outlet it is given.
struct Frame {
  fw::AnyView child;
  fw::AnyElement render(fw::Window&, fw::Context<Frame>&) {
    return fw::AnyElement(fw::div().size_full().child(fw::AnyView(child).into_element()));
  }
};

class OutletTest : public RouterTest {
 protected:
  OutletTest() : window(t.app(), fw::WindowOptions{{400, 300}}) {
    routes->customize = [this](const std::string& path, std::vector<RouteMatch>& chain) {
      for (std::size_t i = 0; i < chain.size(); ++i) {
        auto& level = chain[i];
        level.keep_alive = !path.starts_with("/plain");
        std::string name = i + 1 == chain.size() ? path : fmt::format("{}#{}", path, i);
        level.view_factory = std::make_shared<const ViewFactory::element_type>(
            [this, name](const RouteViewContext&, const fw::AnyView* child, fw::Window&,
                         fw::App& app) -> fw::AnyView {
              ++built[name];
              if (child) {
                auto frame = app.new_entity<Frame>(Frame{*child});
                frames.insert_or_assign(name, frame);
                return fw::AnyView(frame);
              }
              auto page = app.new_entity<Page>(Page{name, std::nullopt, -1});
              pages.insert_or_assign(name, page);
              return fw::AnyView(page);
            });
      }
    };
    router = make();
  }
  void show(std::string_view href) {
    nav(*router, href);
    draw();
  }
  void draw() {
    window.refresh();
    window.draw(t.app());
    t.run_until_parked();
  }
  fw::EntityId shown_view() {
    return root->read(t.app()).outlet.read(t.app()).current()->view.entity_id();
  }
  std::vector<std::uint64_t> cached_ids() {
    std::vector<std::uint64_t> ids;
    for (const auto& c : root->read(t.app()).outlet.read(t.app()).cache().entries) {
      ids.push_back(c.chain_id);
    }
    return ids;
  }
  std::uint64_t chain_id_of(std::string_view href) {
    auto chain = routes->match_chain(*routes->from_path(path_segments(href, '/')), {}, {});
    assign_chain_ids(chain);
    return chain.back().chain_id;
  }
  void scroll(const std::string& name, int to) {
    pages.at(name).update(t.app(), [&](Page& p, fw::Context<Page>& cx) {
      p.scroll_to = to;
      cx.notify();
    });
    draw();
  }
  int seen(const std::string& name) {
    pages.at(name).update(t.app(), [&](Page&, fw::Context<Page>& cx) { cx.notify(); });
    draw();
    return pages.at(name).read(t.app()).seen;
  }

  fw::Window window;
  std::shared_ptr<RouterState> router;
  std::optional<fw::Entity<RouterView>> root;
  std::map<std::string, int> built;
  std::map<std::string, fw::Entity<Page>> pages;
  std::map<std::string, fw::Entity<Frame>> frames;
};

TEST_F(OutletTest, KeptAliveViewComesBackTheSameWithItsElementState) {
  root = new_router_view(router, t.app());
  window.set_root(fw::AnyView(*root));
  draw();
  show("/a");
  auto a_view = shown_view();
  scroll("/a", 42);
  EXPECT_EQ(seen("/a"), 42);
  show("/b");
  EXPECT_EQ(cached_ids(), (std::vector<std::uint64_t>{chain_id_of("/"), chain_id_of("/a")}));
  go(*router, -1);
  draw();
  EXPECT_EQ(shown_view(), a_view);
  EXPECT_EQ(built["/a"], 1);
  EXPECT_EQ(cached_ids(), (std::vector<std::uint64_t>{chain_id_of("/"), chain_id_of("/b")}));
  EXPECT_EQ(seen("/a"), 42);

  // Only the query changes: the same view stays.
  show("/a?q=1");
  EXPECT_EQ(shown_view(), a_view);
  EXPECT_EQ(built["/a"], 1);
}

TEST_F(OutletTest, CacheEvictsTheOldestAndPlainRoutesAreRebuilt) {
  root = new_router_view(router, t.app());
  window.set_root(fw::AnyView(*root));
  draw();
  // "/" and four pages left, then a page that is not kept: the three left last stay.
  for (auto href : {"/1", "/2", "/3", "/4", "/plain-x"}) show(href);
  EXPECT_EQ(cached_ids(),
            (std::vector<std::uint64_t>{chain_id_of("/2"), chain_id_of("/3"), chain_id_of("/4")}));
  for (int back = 0; back < 3; ++back) {
    go(*router, -1);
    draw();
  }
  EXPECT_EQ(fmt_location(router->location()), "/2");
  EXPECT_EQ(built["/2"] + built["/3"] + built["/4"], 3);
  go(*router, -1);
  draw();
  EXPECT_EQ(built["/1"], 2);
  EXPECT_EQ(cached_ids(),
            (std::vector<std::uint64_t>{chain_id_of("/4"), chain_id_of("/3"), chain_id_of("/2")}));

  // The page left enters a full cache before the one returned to is looked for: returning to
  // the oldest entry finds it evicted.
  go(*router, 3);
  draw();
  EXPECT_EQ(fmt_location(router->location()), "/4");
  EXPECT_EQ(built["/4"], 2);
  EXPECT_EQ(cached_ids(),
            (std::vector<std::uint64_t>{chain_id_of("/3"), chain_id_of("/2"), chain_id_of("/1")}));

  const int plain = built["/plain-x"];
  // "/4", shown anew after its eviction, is left again: one entry for it, the newest.
  show("/plain-x");
  EXPECT_EQ(cached_ids(),
            (std::vector<std::uint64_t>{chain_id_of("/2"), chain_id_of("/1"), chain_id_of("/4")}));
  show("/6");
  show("/plain-x");
  EXPECT_EQ(built["/plain-x"], plain + 2);
}

TEST_F(OutletTest, NestedOutletsEmptyWhenTheChainShortens) {
  root = new_router_view(router, t.app());
  window.set_root(fw::AnyView(*root));
  draw();
  show("/n/x");
  ASSERT_EQ(router->outlet_slots()->slots.size(), 2u);
  EXPECT_TRUE(router->outlet_slots()->slots[1].get_untracked(t.app()));
  EXPECT_EQ(built["/n/x#0"], 1);
  EXPECT_EQ(built["/n/x"], 1);
  show("/n/y");
  EXPECT_EQ(built["/n/y#0"], 0);
  EXPECT_EQ(built["/n/y"], 1);
  show("/m");
  EXPECT_FALSE(router->outlet_slots()->slots[1].get_untracked(t.app()));
  EXPECT_EQ(built["/m"], 1);
}

TEST_F(OutletTest, AChangedPageRendersWithoutTheLevelsItIsDrawnIn) {
  root = new_router_view(router, t.app());
  window.set_root(fw::AnyView(*root));
  show("/n/x");
  const fw::EntityId frame = frames.at("/n/x#0").id();
  const fw::EntityId page = pages.at("/n/x").id();
  // The renders of the level and of the page in the frame after `view` is notified.
  auto renders_after = [&](fw::EntityId view) {
    const std::uint64_t frame_before = window.render_count(frame);
    const std::uint64_t page_before = window.render_count(page);
    t.update([&](fw::App& app) { app.notify(view); });
    window.draw(t.app());
    t.run_until_parked();
    return std::pair(window.render_count(frame) - frame_before,
                     window.render_count(page) - page_before);
  };
  using Renders = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(renders_after(page), Renders(0, 1));
  // The level renders when it changes itself, and the page in it is replayed.
  EXPECT_EQ(renders_after(frame), Renders(1, 0));

  // A page dropped as it is left no longer renders alone; a kept one does.
  show("/plain-x");
  const fw::EntityId plain = shown_view();
  EXPECT_TRUE(fw::renders_alone(t.app(), plain));
  show("/b");
  EXPECT_FALSE(fw::renders_alone(t.app(), plain));
  EXPECT_TRUE(fw::renders_alone(t.app(), page));
}

TEST_F(OutletTest, FocusFollowsThePageOnlyWhenItWasInsideTheOutlet) {
  auto view = new_router_view(router, t.app());
  fw::FocusHandle sidebar;
  bool show_sidebar = true;
  fw::testing::TestWindow w(t, {400, 300}, [&](fw::Window&, fw::App&) {
    auto root = fw::div().size_full();
    if (show_sidebar) root.child(fw::AnyElement(fw::div().id("sidebar").track_focus(sidebar)));
    return fw::AnyElement(std::move(root).child(fw::AnyView(view).into_element()));
  });
  auto outlet_handle = view.read(t.app()).outlet.read(t.app()).focus_handle();
  auto step = [&](std::string_view href) {
    nav(*router, href);
    w.draw();
    t.run_until_parked();
    w.draw();
  };
  // The first page shown never moves focus.
  EXPECT_FALSE(w.window().focused());

  // Nothing focused when the page changes: focus goes to the outlet's container.
  step("/a");
  EXPECT_EQ(w.window().focused(), outlet_handle.id());

  // Focus inside the outlet: after the change it is on the outlet's container.
  t.update([&](fw::App&) { w.window().focus(outlet_handle); });
  w.draw();
  step("/b");
  EXPECT_EQ(w.window().focused(), outlet_handle.id());

  // Focus on a control outside the outlet stays there.
  t.update([&](fw::App&) { w.window().focus(sidebar); });
  w.draw();
  step("/c");
  EXPECT_EQ(w.window().focused(), sidebar.id());

  // The focused control is gone from the window: focus follows the page.
  show_sidebar = false;
  w.refresh();
  ASSERT_EQ(w.window().focused(), sidebar.id());
  step("/d");
  EXPECT_EQ(w.window().focused(), outlet_handle.id());
}

}  // namespace
}  // namespace vorl::router
