/*
 * Runs app windows over the fake platform and checks both directions: framework requests that end
 * in the window's log and state, and test-raised events that reach elements, close handlers and
 * frame captures. The fixture opens one window showing Page, with handle naming it for the app and
 * native() for the platform. Its first frame waits for refresh, so tests that need the link or its
 * accessibility tree refresh first.
 */
#include "framework/testing/fake_platform_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/window/frame_capture.h"
#include "framework/window/window_host.h"

namespace fw::testing {
namespace {

using ::testing::ElementsAre;

// The counter belongs to the fixture, so a test can read the presses without going through the
// app's entity.
struct Page {
  int* presses = nullptr;
  AnyElement render(Window&, Context<Page>&) {
    return div().size_full().child(
        div()
            .id("link")
            .w(px(100))
            .h(px(20))
            .cursor(Cursor::PointingHand)
            .role(accessibility::Role::Link)
            .on_accessibility_action({accessibility::Action::Kind::Press},
                                     [p = presses](const accessibility::Action&, App&) { ++*p; })
            .child("Chapter 3"));
  }
};

// Arms a release listener on press, as a drag or a swipe does.
struct Gesture {
  // Decides which listeners the next render attaches: while false, the pad has no mouse-up
  // listener and a release is not counted.
  bool armed = false;
  int releases = 0;
  AnyElement render(Window&, Context<Gesture>& cx) {
    auto self = cx.weak_entity();
    Div pad = div().id("pad").w(px(100)).h(px(100)).on_mouse_down(
        MouseButton::Left, [self](const MouseDownEvent&, Window&, App& a) {
          static_cast<void>(self.update(a, [](Gesture& g, auto& c) {
            g.armed = true;
            // Marks the entity changed so that it renders again; setting armed alone would not
            // attach the release listener.
            c.notify();
          }));
        });
    if (!armed) return div().size_full().child(std::move(pad));
    return div().size_full().child(std::move(pad).on_mouse_up(
        MouseButton::Left, [self](const MouseUpEvent&, Window&, App& a) {
          static_cast<void>(self.update(a, [](Gesture& g, auto&) { ++g.releases; }));
        }));
  }
};

class FakeWindowsTest : public ::testing::Test {
 protected:
  // The window is opened without bounds, so it takes the 640x480 given here in place of the
  // default 1280x800.
  FakeWindowsTest() {
    platform = install_fake_windows(t.app(), {.size = {640, 480}});
    auto opened = t.update([this](App& a) {
      return open_window(a, {.title = "Reader"}, [this](Window&, App& a) {
        return AnyView(a.new_entity<Page>(Page{&presses}));
      });
    });
    EXPECT_TRUE(opened);
    handle = *opened;
  }
  // Valid only while a window is open: last() is null once the close test has emptied the list.
  FakePlatformWindow& native() { return *platform->last(); }
  std::uint64_t frames() {
    return *update_window(t.app(), handle, [](Window& w, auto&, App&) { return w.frame_number(); });
  }

  // Declared before the app and so destroyed after it, because Page keeps a pointer to this
  // counter.
  int presses = 0;
  TestApp t;
  std::shared_ptr<FakeWindowPlatform> platform;
  WindowHandle handle;
};

// A fake window cannot render its frame until the test gives it a picture; a window the app did
// not open has no native window to ask.
TEST_F(FakeWindowsTest, AFrameCaptureAnswersThePictureTheTestSet) {
  ASSERT_TRUE(native().refresh());
  auto capture = [&] {
    return *update_window(t.app(), handle,
                          [](Window& w, auto&, App& a) { return capture_window_frame(a, w); });
  };
  ASSERT_FALSE(capture());
  EXPECT_EQ(capture().error(), "this window cannot render its frame off-screen");
  // Two pixels by one at four bytes each make the eight bytes listed.
  const RgbaImage picture{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
  native().set_frame_picture(picture);
  ASSERT_TRUE(capture());
  EXPECT_EQ(*capture(), picture);
  Window loose(t.app(), WindowOptions{});
  EXPECT_EQ(capture_window_frame(t.app(), loose).error(), "the window has no native window");
}

TEST_F(FakeWindowsTest, AFrameIsDrawnOnRefreshAndItsTreeHandedOver) {
  ASSERT_EQ(platform->windows().size(), 1u);
  // Opening the window already asks for a first frame. The first refresh uses that request up, so
  // the second draws nothing and both the frame number and the present count stay at 1.
  EXPECT_TRUE(native().frame_requested());
  EXPECT_TRUE(native().refresh());
  EXPECT_FALSE(native().refresh()) << "nothing asked for another frame";
  EXPECT_EQ(frames(), 1u);
  EXPECT_EQ(native().presents(), 1u);
  const auto* link = accessibility::find_node(native().accessibility_tree(), {{"link"}});
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->name, "Chapter 3");
  EXPECT_TRUE(
      native().report_accessibility_action(link->key, {accessibility::Action::Kind::Press}));
  EXPECT_EQ(presses, 1);

  // The resize alone makes the framework ask for a frame, which is why the next refresh succeeds.
  // The viewport reads 800x600 at scale 2: the size is not multiplied by the scale.
  native().report_resize({800, 600}, 2);
  EXPECT_TRUE(native().refresh());
  auto metrics = *update_window(t.app(), handle, [](Window& w, auto&, App&) {
    return std::pair(w.viewport_size(), w.scale_factor());
  });
  EXPECT_EQ(metrics, std::pair(Size{800, 600}, 2.0f));
}

TEST(FakeWindowsGesture, APressAndReleaseWithinOneFrameReachTheListenerThePressArmed) {
  TestApp t;
  auto platform = install_fake_windows(t.app(), {.size = {640, 480}});
  // Filled inside the window's build callback, so the test can read the entity after the input.
  std::optional<Entity<Gesture>> gesture;
  auto opened = t.update([&](App& a) {
    return open_window(a, {.title = "Gesture"}, [&](Window&, App& a) {
      gesture = a.new_entity<Gesture>(Gesture{});
      return AnyView(*gesture);
    });
  });
  ASSERT_TRUE(opened);
  FakePlatformWindow& native = *platform->last();
  ASSERT_TRUE(native.refresh());
  native.report_input(MouseMoveEvent{{50, 50}, {}, {}});
  // No refresh comes between press and release, so the release is counted only if the framework
  // renders the armed pad before it dispatches the release.
  native.report_input(MouseDownEvent{MouseButton::Left, {50, 50}, {}, 1});
  native.report_input(MouseUpEvent{MouseButton::Left, {50, 50}, {}, 1});
  EXPECT_EQ(t.update([&](App& a) { return gesture->read(a).releases; }), 1);
}

TEST_F(FakeWindowsTest, RequestsAreLoggedAndApplied) {
  native().refresh();
  native().report_pointer(Point{10, 10});  // over the link: the hand
  // Still over the 100x20 link, so the cursor does not change and nothing is logged; 300,300 lies
  // outside it and brings back Arrow.
  native().report_pointer(Point{10, 11});
  native().report_pointer(Point{300, 300});
  update_window(t.app(), handle, [](Window&, PlatformWindow& n, App&) {
    n.set_title("Chapter 3");
    n.move_to({10, 20});
    n.toggle_fullscreen();
  });
  EXPECT_THAT(native().requests(),
              ElementsAre("set cursor PointingHand", "set cursor Arrow", "set title Chapter 3",
                          "move 10,20", "toggle fullscreen"));
  EXPECT_EQ(native().mode(), WindowMode::Fullscreen);
  // The move came before fullscreen, so the saved bounds combine the new origin 10,20 with the
  // opening size 640x480.
  EXPECT_EQ(native().restore_bounds(), (Bounds{{10, 20}, {640, 480}}));
}

TEST_F(FakeWindowsTest, ACloseRequestAsksTheCloseHandler) {
  // Captured by reference, so flipping it changes the installed handler's answer: the refused
  // request leaves one window, the allowed one leaves none.
  bool allow = false;
  t.update([&](App& a) { set_close_handler(a, handle, [&](App&) { return allow; }); });
  EXPECT_FALSE(native().report_close_request());
  EXPECT_EQ(t.update([](App& a) { return windows(a).size(); }), 1u);
  allow = true;
  EXPECT_TRUE(native().report_close_request());
  EXPECT_TRUE(t.update([](App& a) { return windows(a); }).empty());
  EXPECT_TRUE(platform->windows().empty());
  t.run_until_parked();  // the native window goes
}

}  // namespace
}  // namespace fw::testing

namespace fw::testing {
namespace {

// A Window constructed directly, without open_window, has no handle to be found.
TEST_F(FakeWindowsTest, AWindowKnowsItsHandleAndAnUnhostedOneHasNone) {
  auto found = update_window(
      t.app(), handle, [&](Window& w, PlatformWindow&, App& a) { return window_handle_of(a, w); });
  EXPECT_EQ(found.value(), handle);
  Window loose(t.app());
  EXPECT_EQ(window_handle_of(t.app(), loose), std::nullopt);
}

}  // namespace
}  // namespace fw::testing
