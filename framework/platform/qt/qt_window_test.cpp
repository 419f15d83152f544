/*
 * Drives real windows through an offscreen Qt application and checks both sides of the binding. A
 * test opens a window through the App, waits with run_until for its frame count or mode to change,
 * then acts on it either by sending synthetic Qt events to the QWindow or by calling the
 * PlatformWindow inside update_window. Results are read back from the framework window, the native
 * window or a captured image. Sent events are handled before the send returns, so their effects
 * are asserted at once, while frames, activation and mode changes have to be waited for.
 */
#include "framework/platform/qt/qt_window.h"

#include <gtest/gtest.h>

#include <array>

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QWindow>

#include "framework/element/div.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/window/testing/test_field.h"
#include "framework/window/frame_capture.h"
#include "framework/window/window_host.h"

namespace fw::platform {
namespace {

// A view whose content is whatever callable the test supplies; rendering just calls it, so one
// entity type serves every window opened here.
struct Root {
  std::function<AnyElement(Window&, App&)> build;
  AnyElement render(Window& window, Context<Root>& cx) { return build(window, cx.app()); }
};

// Lays out a 32 px bar over a white page: the drag area takes the leftover width and the close
// area the last 40 px. In a 400 px wide window the close area spans x 360 to 400, which is why
// tests aim at (385, 10).
AnyElement title_bar(Window&, App&) {
  return div()
      .size_full()
      .bg(rgb(0xffffff))
      .child(div()
                 .flex()
                 .flex_row()
                 .h(px(32))
                 .w_full()
                 .bg(rgb(0xe4e4e7))
                 .child(div().flex_1().h_full().window_control_area(WindowControlArea::Drag))
                 .child(div()
                            .w(px(40))
                            .h_full()
                            .cursor(Cursor::PointingHand)
                            .window_control_area(WindowControlArea::Close)));
}

class QtWindows : public ::testing::Test {
 protected:
  // The qt member is built before this body runs, although it is declared last, so the app exists
  // when the window platform is installed into it.
  QtWindows() { install_qt_windows(qt.app(), testing::bundled_text_system()); }

  WindowHandle open(WindowOpenOptions options = {},
                    std::function<AnyElement(Window&, App&)> build = title_bar) {
    // The default bounds apply when a test gives none; the coordinates clicked and the sizes
    // expected below assume this 400 by 300 window.
    if (!options.bounds) options.bounds = Bounds{{40, 40}, {400, 300}};
    auto handle = qt.app().update([&](App& app) {
      return open_window(app, options, [&](Window&, App& app) {
        return AnyView(app.new_entity<Root>(Root{build}));
      });
    });
    EXPECT_TRUE(handle) << handle.error().display();
    return *handle;
  }

  // Counts as zero for a window that can't be reached, so a polling predicate simply stays false.
  std::uint64_t frames(WindowHandle h) {
    auto n = update_window(qt.app(), h,
                           [](Window& w, PlatformWindow&, App&) { return w.frame_number(); });
    return n.value_or(0);
  }

  // Runs f on the platform window and hands back its result. The lookup result is dereferenced
  // directly, so the handle must refer to an open window.
  template <class F>
  auto native(WindowHandle h, F&& f) {
    return *update_window(qt.app(), h, [&](Window&, PlatformWindow& n, App&) { return f(n); });
  }

  // Looks the native window up by exact title among the visible top-level windows, so a test gives
  // its windows distinct titles. Returns null when none matches.
  QWindow* qwindow(const std::string& title) {
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
      if (w->title().toStdString() == title && w->isVisible()) return w;
    }
    return nullptr;
  }

  // Sends a full press and release at a window-local position. The release reports no buttons held
  // because Qt's button state excludes the one just let go.
  void click(QWindow* w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QGuiApplication::sendEvent(w, &release);
  }

  testing::OffscreenApp qt;
};

TEST_F(QtWindows, OpenDrawsAFrameAndResizingDrawsAgain) {
  auto h = open({.title = "draws"});
  ASSERT_TRUE(qt.run_until([&] { return frames(h) >= 1; }));
  EXPECT_EQ(qt.app().update([](App& app) { return windows(app); }), std::vector{h});
  // Taken before the resize, so the wait below is met by a later frame and not by the first one.
  auto before = frames(h);
  native(h, [](PlatformWindow& n) {
    n.resize({500, 320});
    return 0;
  });
  ASSERT_TRUE(qt.run_until([&] { return frames(h) > before; }));
  auto viewport = update_window(qt.app(), h,
                                [](Window& w, PlatformWindow&, App&) { return w.viewport_size(); });
  EXPECT_EQ(*viewport, (Size{500, 320}));
  // The frame's scene is what the window shows: the title bar's close area is there.
  auto area = update_window(qt.app(), h, [](Window& w, PlatformWindow&, App&) {
    // At 500 px wide the close area spans x 460 to 500. The point x = 480 lay outside the old 400
    // px window, so a hit proves the layout followed the resize.
    return w.window_control_area_at({480, 10});
  });
  EXPECT_EQ(*area, WindowControlArea::Close);
}

// The window's own frame, rendered off-screen: its size at the scale factor, the title bar's
// grey at the top and the white page below.
TEST_F(QtWindows, TheCurrentFrameRendersToPixels) {
  auto h = open({.title = "captures"});
  ASSERT_TRUE(qt.run_until([&] { return frames(h) >= 1; }));
  auto image = *update_window(qt.app(), h, [](Window& w, PlatformWindow&, App& a) {
    return capture_window_frame(a, w);
  });
  ASSERT_TRUE(image) << image.error();
  const float scale = native(h, [](PlatformWindow& n) { return n.scale_factor(); });
  // Captures are in device pixels: at a scale factor of 2 the 400 by 300 window gives an 800 by
  // 600 image.
  EXPECT_EQ(image->width, static_cast<std::uint32_t>(400 * scale));
  EXPECT_EQ(image->height, static_cast<std::uint32_t>(300 * scale));
  auto at = [&](std::uint32_t x, std::uint32_t y) {
    // Rows are packed with four bytes per pixel. With a width of 400, pixel (10, 10) starts at
    // byte (10 * 400 + 10) * 4 = 16040.
    const std::uint8_t* p = &image->pixels[(std::size_t{y} * image->width + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(10, 10), (std::array<int, 4>{0xe4, 0xe4, 0xe7, 255}));
  EXPECT_EQ(at(10, image->height - 10), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST_F(QtWindows, CloseRequestsMayBeRefusedAndClosedWindowsAreGone) {
  auto h = open({.title = "closing"});
  ASSERT_TRUE(qt.run_until([&] { return frames(h) >= 1; }));
  int asked = 0;
  bool allow = false;
  std::vector<WindowHandle> closed;
  auto sub = qt.app().update([&](App& app) {
    // The handler's return value decides whether the window may close; allow starts false, so the
    // first request is refused.
    set_close_handler(app, h, [&](App&) {
      ++asked;
      return allow;
    });
    return on_window_closed(app, [&](WindowHandle w, App&) { closed.push_back(w); });
  });
  QWindow* w = qwindow("closing");
  ASSERT_NE(w, nullptr);
  click(w, {385, 10});  // the close area of the title bar
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(closed.empty());
  // After a refusal the handle must still resolve, which shows that nothing was torn down.
  EXPECT_TRUE(update_window(qt.app(), h, [](Window&, PlatformWindow&, App&) {}));
  allow = true;
  click(w, {385, 10});
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(closed, std::vector{h});
  auto gone = update_window(qt.app(), h, [](Window&, PlatformWindow&, App&) {});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), AppError::WindowNotFound);
  EXPECT_TRUE(qt.app().update([](App& app) { return windows(app); }).empty());
}

TEST_F(QtWindows, ThePointerTakesTheLookOfWhatIsUnderIt) {
  auto h = open({.title = "cursors"});
  ASSERT_TRUE(qt.run_until([&] { return frames(h) >= 1; }));
  QWindow* w = qwindow("cursors");
  ASSERT_NE(w, nullptr);
  auto move = [&](QPointF at) {
    // A move with no button held is plain hovering, so it changes the cursor without starting a
    // drag.
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QGuiApplication::sendEvent(w, &e);
    return w->cursor().shape();
  };
  EXPECT_EQ(move({385, 10}), Qt::PointingHandCursor);
  EXPECT_EQ(move({200, 150}), Qt::ArrowCursor);
  EXPECT_EQ(move({2, 150}), Qt::SizeHorCursor);  // the edge of a client-decorated window
  // Two pixels from both the right and the bottom edge counts as the corner, hence the diagonal
  // shape and not a horizontal or vertical one.
  EXPECT_EQ(move({398, 298}), Qt::SizeFDiagCursor);
}

TEST_F(QtWindows, FullScreenKeepsTheRestoreBoundsAndTellsObservers) {
  auto h = open({.title = "modes"});
  ASSERT_TRUE(qt.run_until([&] { return frames(h) >= 1; }));
  int changes = 0;
  auto sub = qt.app().update(
      [&](App& app) { return observe_window_bounds(app, h, [&](App&) { ++changes; }); });
  // Recorded while still windowed; it is the reference both for the restore bounds in full screen
  // and for the bounds after leaving it.
  Bounds windowed = native(h, [](PlatformWindow& n) { return n.bounds(); });
  native(h, [](PlatformWindow& n) {
    n.toggle_fullscreen();
    return 0;
  });
  ASSERT_TRUE(qt.run_until([&] {
    return native(h, [](PlatformWindow& n) { return n.mode(); }) == WindowMode::Fullscreen;
  }));
  EXPECT_EQ(native(h, [](PlatformWindow& n) { return n.restore_bounds(); }), windowed);
  // The number of notifications for one switch is left open; at least one must arrive.
  EXPECT_GT(changes, 0);
  native(h, [](PlatformWindow& n) {
    n.toggle_fullscreen();
    return 0;
  });
  ASSERT_TRUE(qt.run_until([&] {
    return native(h, [](PlatformWindow& n) { return n.mode(); }) == WindowMode::Windowed;
  }));
  EXPECT_EQ(native(h, [](PlatformWindow& n) { return n.bounds(); }), windowed);
}

TEST_F(QtWindows, TheStackListsTheMostRecentlyActiveFirst) {
  auto a = open({.title = "first"});
  auto b = open({.title = "second", .bounds = Bounds{{500, 40}, {300, 300}}});
  ASSERT_TRUE(qt.run_until([&] { return frames(a) >= 1 && frames(b) >= 1; }));
  native(a, [](PlatformWindow& n) {
    n.activate();
    return 0;
  });
  // Waiting for the first activation to take effect before requesting the second fixes the order
  // the stack is checked against.
  ASSERT_TRUE(qt.run_until(
      [&] { return qt.app().update([](App& app) { return active_window(app); }) == a; }));
  native(b, [](PlatformWindow& n) {
    n.activate();
    return 0;
  });
  ASSERT_TRUE(qt.run_until(
      [&] { return qt.app().update([](App& app) { return active_window(app); }) == b; }));
  EXPECT_EQ(qt.app().update([](App& app) { return window_stack(app); }), (std::vector{b, a}));
}

TEST_F(QtWindows, IconAndInputRegionReachTheNativeWindow) {
  auto h = open({.title = "icon"});
  QWindow* w = qwindow("icon");
  ASSERT_NE(w, nullptr);
  // Two by two pixels at four bytes each make the 16 bytes, all 255, so the icon is opaque white.
  auto icon = make_render_image(2, 2, {ImageFrame{std::vector<std::uint8_t>(16, 255), {}}});
  native(h, [&](PlatformWindow& n) {
    n.set_icon(*icon);
    n.set_input_region(std::vector<Bounds>{{{0, 0}, {100, 32}}});
    return 0;
  });
  EXPECT_FALSE(w->icon().isNull());
  EXPECT_EQ(w->mask(), QRegion(0, 0, 100, 32));
  native(h, [](PlatformWindow& n) {
    // No region means the whole window takes input again, which Qt expresses as an empty mask.
    n.set_input_region(std::nullopt);
    return 0;
  });
  EXPECT_TRUE(w->mask().isEmpty());
}

TEST_F(QtWindows, DisplaysHaveStableIdsAndTheDesktopOriginAtThePrimary) {
  auto all = displays();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), *primary_display());
  EXPECT_EQ(all.front().bounds.origin, (Point{0, 0}));
  EXPECT_EQ(displays(), all);
  if (auto uuid = all.front().uuid) {
    // The textual form has 32 hex digits and 4 hyphens, 36 characters in all; the next check also
    // demands lower case. Displays without a uuid skip both.
    EXPECT_EQ(uuid->size(), 36u);
    EXPECT_EQ(uuid->find_first_not_of("0123456789abcdef-"), std::string::npos);
  }
  auto h = open({.title = "placed"});
  EXPECT_EQ(native(h, [](PlatformWindow& n) { return n.display(); })->id, all.front().id);
}

// A plain test without the fixture, because the fixture's constructor would install the platform
// whose absence is checked here.
TEST(QtWindowPlatform, OpeningWithoutAPlatformIsAnError) {
  testing::OffscreenApp qt;
  auto result = qt.app().update([](App& app) {
    return open_window(
        app, {}, [](Window&, App& app) { return AnyView(app.new_entity<Root>(Root{title_bar})); });
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().display(), "no window platform is installed");
}

TEST_F(QtWindows, KeysAndInputMethodEventsReachTheFocusedField) {
  FocusHandle focus;
  auto field = std::make_shared<testing::TestField>();
  auto h = open({.title = "typing", .decorations = WindowDecorations::Server},
                [&](Window&, App&) -> AnyElement {
                  return div().size_full().child(
                      div()
                          .w(px(200))
                          .h(px(30))
                          .track_focus(focus)
                          .on_bounds([&](const Bounds& b, Window& w, App&) {
                            // Layout hands the field its current bounds, and the same callback
                            // registers it as the input handler for the focus handle.
                            field->bounds = b;
                            w.handle_input(focus, field);
                          }));
                });
  ASSERT_TRUE(qt.run_until([&] { return frames(h) >= 1; }));
  QWindow* w = qwindow("typing");
  ASSERT_NE(w, nullptr);
  auto before = frames(h);
  // The point lies inside the 200 by 30 px element that tracks focus, so the click focuses it.
  click(w, {20, 10});
  ASSERT_TRUE(qt.run_until([&] { return frames(h) > before; }));  // focused, handler registered

  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
  QGuiApplication::sendEvent(w, &key);
  EXPECT_EQ(field->text, u"A");
  // The caret sits after both preedit characters, at offset 2; a nonzero length keeps it visible.
  QList<QInputMethodEvent::Attribute> caret{{QInputMethodEvent::Cursor, 2, 1}};
  QInputMethodEvent preedit(QString::fromUtf8("にほ"), caret);
  QGuiApplication::sendEvent(w, &preedit);
  EXPECT_EQ(field->text, u"Aにほ");
  // The range counts UTF-16 units: "A" occupies 0 to 1 and the two kana one unit each, giving 1 to
  // 3.
  EXPECT_EQ(field->marked, (Utf16Range{1, 3}));
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("日本"));
  QGuiApplication::sendEvent(w, &commit);
  // The commit replaces the marked preedit text instead of being added after it, and the marking
  // ends.
  EXPECT_EQ(field->text, u"A日本");
  EXPECT_FALSE(field->marked);

  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImSurroundingText | Qt::ImCursorPosition |
                               Qt::ImCursorRectangle);
  QGuiApplication::sendEvent(w, &query);
  EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
  EXPECT_EQ(query.value(Qt::ImSurroundingText).toString(), QString::fromUtf8("A日本"));
  EXPECT_EQ(query.value(Qt::ImCursorPosition).toInt(), 3);
  // The field starts at the window's left edge and the caret follows three characters of 8 px
  // each, so x is 24.
  EXPECT_EQ(query.value(Qt::ImCursorRectangle).toRectF().x(), 3 * 8);
}

}  // namespace
}  // namespace fw::platform
