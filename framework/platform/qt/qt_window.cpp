/*
 * Runs a desktop window on Qt by pairing a QWindow, which receives events, with an owner that
 * turns them into the framework's callbacks and carries the framework's requests back. Events
 * enter the native window, pass through its owner pointer and leave through the handlers given to
 * set_events. Frames run in a loop: request_frame marks one as pending, Qt calls back, the frame
 * handler runs, and present paints the changed region into the window's backing store. Closing and
 * destruction need care, since a handler may destroy the owner while Qt is still inside the native
 * window's event code. The X11 parts apply only where Qt is built with xcb and runs on it.
 */
#include "framework/platform/qt/qt_window.h"

#include <QAccessible>
#include <QBackingStore>
#include <QCloseEvent>
#include <QCursor>
#include <QDropEvent>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QTouchEvent>
#include <QUrl>
#include <QUuid>
#include <QWheelEvent>
#include <QSurfaceFormat>
#include <QWindow>
#include <qguiapplication_platform.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include "framework/platform/qt/desktop_settings.h"
#include "framework/platform/qt/detail/qt_accessibility.h"
#include "framework/platform/qt/detail/presented_frame.h"
#include "framework/platform/qt/detail/qt_scene_painter.h"
#include "framework/platform/qt/qt_input.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/touch_hold.h"
#include "framework/platform/uri_list.h"
#include "framework/window/frame_capture.h"

namespace fw::platform {
namespace {

// Thickness of the strip along each side where a press starts a resize, in Qt's device-independent
// pixels: at a scale factor of 2 it covers 12 physical pixels.
constexpr int kResizeBorder = 6;

// Declared ahead because the two classes refer to each other: the native window holds a pointer to
// its owner, and the owner creates and calls the native window.
class QtWindow;

// The QWindow. It outlives its owner by a turn of the event loop (it is deleted later, as it may
// be inside one of its own event handlers when the owner goes); events find no owner then.
class NativeWindow final : public QWindow {
 public:
  // Not owning. The owner sets it in its constructor and clears it first thing before hiding the
  // window in its destructor, so every handler tests it before use.
  QtWindow* owner = nullptr;
  // Lives and dies with the QWindow it paints to, not with the owner, so it stays valid for events
  // that arrive after the owner has gone.
  QBackingStore store{this};

  // The application's accessibility lists windows by their root (our accessibility bridge's).
  QAccessibleInterface* accessibleRoot() const override {
    // The lookup takes a non-const QObject while this override is const; the cast only bridges the
    // two signatures.
    return QAccessible::queryAccessibleInterface(const_cast<NativeWindow*>(this));
  }

 protected:
  // The handlers are defined below QtWindow, as they call its methods and the class is still
  // incomplete here.
  bool event(QEvent* e) override;
  void exposeEvent(QExposeEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
};

// Has no default case, so a compiler can warn when an enumerator is added without a shape; the
// return after the switch covers values outside the enumeration. FDiag is the diagonal from top
// left to bottom right, BDiag the other one.
Qt::CursorShape cursor_shape(Cursor c) {
  switch (c) {
    case Cursor::Arrow:
      return Qt::ArrowCursor;
    case Cursor::IBeam:
      return Qt::IBeamCursor;
    case Cursor::PointingHand:
      return Qt::PointingHandCursor;
    case Cursor::NotAllowed:
      return Qt::ForbiddenCursor;
    case Cursor::ResizeUpDown:
      return Qt::SizeVerCursor;
    case Cursor::ResizeLeftRight:
      return Qt::SizeHorCursor;
    case Cursor::ResizeNwse:
      return Qt::SizeFDiagCursor;
    case Cursor::ResizeNesw:
      return Qt::SizeBDiagCursor;
  }
  return Qt::ArrowCursor;
}

// A corner becomes the union of its two sides, which is the form startSystemResize expects:
// TopRight gives TopEdge | RightEdge. An unknown value gives no edges.
Qt::Edges edges_of(ResizeEdge e) {
  switch (e) {
    case ResizeEdge::Top:
      return Qt::TopEdge;
    case ResizeEdge::TopRight:
      return Qt::TopEdge | Qt::RightEdge;
    case ResizeEdge::Right:
      return Qt::RightEdge;
    case ResizeEdge::BottomRight:
      return Qt::BottomEdge | Qt::RightEdge;
    case ResizeEdge::Bottom:
      return Qt::BottomEdge;
    case ResizeEdge::BottomLeft:
      return Qt::BottomEdge | Qt::LeftEdge;
    case ResizeEdge::Left:
      return Qt::LeftEdge;
    case ResizeEdge::TopLeft:
      return Qt::TopEdge | Qt::LeftEdge;
  }
  return {};
}

Bounds to_bounds(const QRect& r) {
  return {{static_cast<float>(r.x()), static_cast<float>(r.y())},
          {static_cast<float>(r.width()), static_cast<float>(r.height())}};
}

// Rounds position and size separately, halves away from zero, and keeps both sides at least 1:
// origin (10.5, -0.5) with size 0.3 x 20 becomes (11, -1) with size 1 x 20. Because of that
// minimum, an empty rectangle still covers one pixel.
QRect to_qrect(const Bounds& b) {
  return QRect(static_cast<int>(std::lround(b.origin.x)), static_cast<int>(std::lround(b.origin.y)),
               std::max(1, static_cast<int>(std::lround(b.size.width))),
               std::max(1, static_cast<int>(std::lround(b.size.height))));
}

// Ids for screens, kept while the program runs (Qt gives none).
std::uint64_t screen_id(const QScreen* screen) {
  // Keyed by the pointer alone, which is not dereferenced. The first screen asked about gets 1,
  // and ids.try_emplace leaves a known screen's entry as it is, so the counter moves on just when
  // an id was really given out. Not locked: call it from the GUI thread.
  static std::unordered_map<const QScreen*, std::uint64_t> ids;
  static std::uint64_t next = 1;
  auto [it, added] = ids.try_emplace(screen, next);
  if (added) ++next;
  return it->second;
}

// Describes a screen in coordinates whose zero is the primary screen's top left corner. With the
// primary at (1920, 0), a screen at (0, 0) is reported at (-1920, 0). Without a primary screen,
// Qt's own coordinates are kept.
Display to_display(const QScreen* screen) {
  QPoint origin;
  if (const QScreen* primary = QGuiApplication::primaryScreen()) {
    origin = primary->geometry().topLeft();
  }
  Display d;
  d.id = screen_id(screen);
  d.bounds = to_bounds(screen->geometry().translated(-origin));
  d.visible_bounds = to_bounds(screen->availableGeometry().translated(-origin));
  d.scale_factor = static_cast<float>(screen->devicePixelRatio());
  // Qt has no screen UUID: one is derived from what names the screen, the same in every run.
  QString name = screen->manufacturer() + '\n' + screen->model() + '\n' + screen->serialNumber() +
                 '\n' + screen->name();
  // Three bare separators mean that all four parts were empty. Such screens get no UUID, since
  // they would all share the same one.
  if (name != QStringLiteral("\n\n\n")) {
    // A version 5 UUID is a hash of namespace and name, so changing this constant, the order of
    // the parts or the separator changes the UUID of every screen, and anything stored under the
    // old ones no longer matches.
    static const QUuid kNamespace("6f3c2a1e-5b7d-4e2f-9a8c-0d1e2f3a4b5c");
    d.uuid = QUuid::createUuidV5(kNamespace, name).toString(QUuid::WithoutBraces).toStdString();
  }
  return d;
}

#if QT_CONFIG(xcb)
// Asks the X server for the number of a named atom and waits for the answer. With only_if_exists,
// a name that no client has used yet gives XCB_NONE instead of being created; a failed request
// gives XCB_NONE too.
xcb_atom_t x11_atom(xcb_connection_t* connection, const std::string& name, bool only_if_exists) {
  auto cookie = xcb_intern_atom(connection, only_if_exists ? 1 : 0,
                                static_cast<std::uint16_t>(name.size()), name.c_str());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_NONE;
  xcb_atom_t atom = reply->atom;
  // xcb allocates replies with malloc and leaves them to the caller, hence free and not delete.
  std::free(reply);
  return atom;
}

// Null when there is no application or it runs on a platform other than X11, so callers can use it
// as the test for X11. The connection belongs to Qt and must not be closed here.
xcb_connection_t* x11_connection() {
  auto* gui = qGuiApp;
  auto* x11 = gui ? gui->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// The screen number of $DISPLAY (":0.1" is screen 1).
int x11_screen_number() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) return 0;
  std::string_view text(display);
  const auto colon = text.rfind(':');
  const auto dot = text.rfind('.');
  // A dot counts only after the last colon, since a host name may hold dots as well: ":0.1" gives
  // 1, while ":0" and "my.host:0" give 0.
  if (colon == std::string_view::npos || dot == std::string_view::npos || dot < colon) return 0;
  return std::atoi(std::string(text.substr(dot + 1)).c_str());
}
#endif

// Gives the native window `colour` as its own background, which the X server paints at the first
// expose, before the first frame is flushed: a window mapped before it is drawn shows its colour,
// not what lay beneath it. Only for opaque windows: a translucent one's margin stays clear.
void set_native_background(QWindow* window, Rgba colour) {
#if QT_CONFIG(xcb)
  // Does nothing off X11.
  xcb_connection_t* connection = x11_connection();
  if (connection == nullptr) return;
  // The attribute is set on the X window itself, so that must exist before the window is first
  // shown.
  window->create();
  // Clamps before scaling so that a channel cannot spill into its neighbour's byte. The colour (1,
  // 0.5, 0) becomes 255, 128 and 0, so the pixel is 0xFF8000.
  const auto channel = [](float v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  // The default visual of a 24-bit screen is TrueColor, red in the high byte.
  const std::uint32_t pixel = (channel(colour.r) << 16) | (channel(colour.g) << 8) | channel(colour.b);
  xcb_change_window_attributes(connection, static_cast<xcb_window_t>(window->winId()),
                               XCB_CW_BACK_PIXEL, &pixel);
  // xcb only queues requests; the flush sends this one now instead of with some later request.
  xcb_flush(connection);
#else
  static_cast<void>(window);
  static_cast<void>(colour);
#endif
}

// Transparent pixels show what is behind the window: always on Wayland; on X11 only while a
// compositing manager owns the _NET_WM_CM_S<screen> selection.
bool compositor_running() {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
#if QT_CONFIG(xcb)
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  xcb_connection_t* connection = x11_connection();
  if (connection == nullptr) return false;
  // Looked up without creating it: if the atom does not exist, no compositor can own the
  // selection, and the answer is no without a second round trip.
  const xcb_atom_t selection =
      x11_atom(connection, "_NET_WM_CM_S" + std::to_string(x11_screen_number()), true);
  if (selection == XCB_NONE) return false;
  auto* owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                    nullptr);
  // Two ways to be without a compositor: the request failed and there is no reply, or the reply
  // names no owner. The result is taken before the reply is freed.
  const bool owned = owner != nullptr && owner->owner != XCB_NONE;
  std::free(owner);
  return owned;
#else
  return false;
#endif
}

// Hears a screen reader come and go.
struct ReaderWatch final : QAccessible::ActivationObserver {
  // Called for a reader's arrival and departure alike; the flag Qt passes is dropped, and whoever
  // needs the state asks QAccessible::isActive.
  std::function<void()> on_change;
  void accessibilityActiveChanged(bool) override {
    if (on_change) on_change();
  }
};

// The framework's side of the window. It is used on the GUI thread and does not own the QWindow
// through a smart pointer: the destructor hands that to Qt's event loop instead.
class QtWindow final : public PlatformWindow, public FrameCapture {
 public:
  QtWindow(const WindowOpenOptions& options, std::shared_ptr<TextSystem> text)
      : win_(new NativeWindow), renderer_(std::move(text)), decorations_(options.decorations) {
    win_->owner = this;
    accessibility_ = std::make_unique<detail::AccessibilityBridge>(win_);
    // A reader's arrival asks for a frame, as screen_reader_listening then answers differently and
    // the next frame can act on it.
    reader_watch_.on_change = [this] { request_frame(); };
    QAccessible::installActivationObserver(&reader_watch_);
    accessibility_->set_action_handler(
        [this](const accessibility::NodeKey& key, const accessibility::Action& action) {
          return ev_.accessibility_action && ev_.accessibility_action(key, action);
        });
    // Surface type, flags and format are settled before anything below creates the platform
    // window, because Qt reads the format at creation and an alpha channel asked for later would
    // not take effect.
    win_->setSurfaceType(QSurface::RasterSurface);
    if (decorations_ == WindowDecorations::Client) {
      win_->setFlags(win_->flags() | Qt::FramelessWindowHint);
      // A frame of our own keeps a see-through margin for its shadow when something composites.
      translucent_ = compositor_running();
      if (translucent_) {
        QSurfaceFormat format = win_->format();
        format.setAlphaBufferSize(8);
        win_->setFormat(format);
      }
    }
    button_layout_ = system_button_layout();
    win_->setTitle(QString::fromStdString(options.title));
    win_->setMinimumSize(
        QSize(static_cast<int>(options.min_size.width), static_cast<int>(options.min_size.height)));
    if (options.bounds) {
      win_->setGeometry(to_qrect(*options.bounds));
    } else {
      // Sets a size but no position, which leaves the placement to the window manager.
      win_->resize(1180, 760);
    }
    // Taken before any showMaximized or showFullScreen below, so a window that opens maximized
    // still has windowed bounds to report from restore_bounds.
    restore_ = to_bounds(win_->geometry());
    appearance_ = system_appearance();
    settings_ = watch_desktop_settings([this] {
      button_layout_ = system_button_layout();
      check_appearance();
    });
    // The connections below capture the native window and not this object. They last until the
    // QWindow is deleted, which happens after the owner is gone, so each one goes through w->owner
    // and tests it.
    NativeWindow* w = win_;
    hold_timer_ = new QTimer(w);
    hold_timer_->setSingleShot(true);
    QObject::connect(hold_timer_, &QTimer::timeout, w, [w] {
      if (w->owner) w->owner->on_hold_elapsed();
    });
    QObject::connect(w, &QWindow::activeChanged, w, [w] {
      if (w->owner) w->owner->on_active_changed();
    });
    QObject::connect(w, &QWindow::windowStateChanged, w, [w](Qt::WindowState) {
      if (w->owner) w->owner->on_state_changed();
    });
    QObject::connect(w, &QWindow::visibleChanged, w, [w](bool) {
      if (w->owner) w->owner->on_state_changed();
    });
    // Moving to another screen can change the scale factor while the size stays the same, so it is
    // reported as a resize.
    QObject::connect(w, &QWindow::screenChanged, w, [w](QScreen*) {
      if (w->owner) w->owner->on_resized();
    });
    // Has to come before the show calls below, or the first expose could pass without the colour.
    if (options.background && !translucent_) set_native_background(win_, *options.background);
    if (options.show) {
      switch (options.mode) {
        case WindowMode::Windowed:
          win_->show();
          break;
        case WindowMode::Maximized:
          win_->showMaximized();
          break;
        case WindowMode::Fullscreen:
          win_->showFullScreen();
          break;
      }
    }
  }

  // The order matters. The observer is unregistered while reader_watch_ still exists, and owner is
  // cleared before hide(), because hiding sends events that would otherwise call into a
  // half-destroyed object. The window is deleted later since this may run inside one of its own
  // handlers.
  ~QtWindow() override {
    QAccessible::removeActivationObserver(&reader_watch_);
    accessibility_.reset();  // its interfaces go while the window is still there
    win_->owner = nullptr;
    win_->hide();
    win_->deleteLater();
  }

  void set_events(PlatformWindowEvents events) override { ev_ = std::move(events); }

  // The tree is kept whether or not a reader listens now, so one that starts later finds it.
  bool wants_accessibility() const override { return true; }
  // Building every part of a long page is left to when a reader is there to read it.
  bool screen_reader_listening() const override { return QAccessible::isActive(); }
  void update_accessibility(const accessibility::Tree& tree) override {
    accessibility_->update(tree);
  }

  // The desktop's own settings, read anew at each call: the longest time between two clicks and
  // the largest distance between them.
  std::pair<Duration, float> double_click() const override {
    const QStyleHints* hints = QGuiApplication::styleHints();
    return {std::chrono::milliseconds(hints->mouseDoubleClickInterval()),
            static_cast<float>(hints->mouseDoubleClickDistance())};
  }

  // Returns whether the application handled the input, which is false when no handler is set.
  // on_mouse_press relies on this to decide if the press may still move or resize the window.
  bool send_input(const PlatformInput& input) { return ev_.input && ev_.input(input); }

  // A key that has no keystroke is dropped. While a key is held, repeated presses pass through
  // marked as repeats, but repeated releases are swallowed: press, repeat, repeat, release reaches
  // the application as three KeyDownEvents and one KeyUpEvent.
  void on_key(QKeyEvent* e, bool press) {
    auto k = keystroke_from_qt(*e);
    if (!k) return;
    if (press) {
      send_input(KeyDownEvent{std::move(*k), e->isAutoRepeat()});
    } else if (!e->isAutoRepeat()) {
      send_input(KeyUpEvent{std::move(*k)});
    }
    // The candidate window follows the caret.
    if (QGuiApplication::focusWindow() == win_) {
      QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImEnabled);
    }
  }

  // Files dragged in from the desktop; other drags are refused.
  bool on_drag_event(QEvent* e) {
    if (e->type() == QEvent::DragLeave) {
      send_input(FileDropEvent{FileDropEvent::Phase::Exited, {}, {}});
      return true;
    }
    auto* drop = static_cast<QDropEvent*>(e);
    const QMimeData* mime = drop->mimeData();
    std::vector<std::string> paths;
    if (mime && mime->hasFormat(QStringLiteral("text/uri-list"))) {
      // From the list's bytes: a text conversion would change names that are not UTF-8.
      QByteArray list = mime->data(QStringLiteral("text/uri-list"));
      paths = platform::local_paths_from_uri_list(std::string_view(list.constData(), list.size()));
    }
    // Covers drags without a URI list as well as lists that name no local file. The test is
    // repeated on each move and on the drop, so such a drag sends the application nothing until it
    // leaves.
    if (paths.empty()) {
      drop->ignore();
      return true;
    }
    Point at{static_cast<float>(drop->position().x()), static_cast<float>(drop->position().y())};
    auto phase = e->type() == QEvent::DragEnter  ? FileDropEvent::Phase::Entered
                 : e->type() == QEvent::DragMove ? FileDropEvent::Phase::Moved
                                                 : FileDropEvent::Phase::Submit;
    // The paths travel once, with Entered. Moved and Submit carry an empty list, so the receiver
    // has to keep the paths from Entered until Submit or Exited.
    send_input(FileDropEvent{
        phase, at,
        phase == FileDropEvent::Phase::Entered ? std::move(paths) : std::vector<std::string>{}});
    drop->acceptProposedAction();
    return true;
  }

  // Touch screens only; Qt still makes its mouse events from the touch, so taps stay clicks.
  void on_touch(QTouchEvent* e) {
    if (!e->device() || e->device()->type() != QInputDevice::DeviceType::TouchScreen) return;
    const auto& points = e->points();
    if (points.isEmpty()) return;
    auto to_point = [](const QEventPoint& p) {
      return Point{static_cast<float>(p.position().x()), static_cast<float>(p.position().y())};
    };
    Point at = to_point(points.front());
    std::optional<Point> second;
    if (points.size() > 1) second = to_point(points[1]);
    std::optional<PointerGestureEvent> out;
    switch (e->type()) {
      case QEvent::TouchBegin: {
        const QStyleHints* hints = QGuiApplication::styleHints();
        // A fresh recognizer for each touch, so nothing is left of the previous one and a changed
        // drag distance setting is picked up.
        touch_hold_ = TouchHoldRecognizer(static_cast<float>(hints->startDragDistance()));
        touch_hold_.press(at, modifiers_from_qt(static_cast<int>(e->modifiers())));
        hold_timer_->start(hints->mousePressAndHoldInterval());
        break;
      }
      case QEvent::TouchUpdate:
        out = touch_hold_.move(at, second);
        // Once the touch no longer waits for a hold, for instance after moving, the timer must not
        // fire for it.
        if (!touch_hold_.waiting()) hold_timer_->stop();
        break;
      // A cancelled touch ends the same way as a lifted finger, so a gesture that has begun can be
      // brought to its end in both cases.
      default:  // TouchEnd, TouchCancel
        hold_timer_->stop();
        out = touch_hold_.release(at);
        break;
    }
    if (out) send_input(*out);
  }

  // Sends nothing when the recognizer has no gesture to begin at this moment.
  void on_hold_elapsed() {
    if (auto begin = touch_hold_.hold_elapsed()) send_input(*begin);
  }

  void on_wheel(QWheelEvent* e) {
    send_input(wheel_from_qt(*e, QGuiApplication::styleHints()->wheelScrollLines()));
  }

  // After the text changed, the input method is told to ask for the caret rectangle again, so its
  // candidate window can move along.
  void on_input_method(QInputMethodEvent* e) {
    if (ev_.ime_update) ev_.ime_update(ime_update_from_qt(*e));
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
  }

  // Answers the input method from the focused field's state, which is fetched once per event so
  // that the answers agree with one another.
  void on_input_method_query(QInputMethodQueryEvent* e) {
    auto state = ev_.ime_state ? ev_.ime_state() : std::nullopt;
    auto queries = e->queries();
    // Sets only the values that were asked for; one event can ask for several at once, as bits in
    // a mask.
    auto answer = [&](Qt::InputMethodQuery q, const QVariant& v) {
      if (queries & q) e->setValue(q, v);
    };
    answer(Qt::ImEnabled, state.has_value());
    // No state means that no text field takes input: ImEnabled has been answered with false and
    // the other queries stay unanswered.
    if (!state) return;
    if (state->cursor_rectangle) {
      const Bounds& b = *state->cursor_rectangle;
      answer(Qt::ImCursorRectangle, QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height));
    }
    answer(Qt::ImSurroundingText, QString::fromStdString(state->surrounding_text));
    answer(Qt::ImCursorPosition, static_cast<int>(state->cursor));
    answer(Qt::ImAnchorPosition, static_cast<int>(state->anchor));
    answer(Qt::ImCurrentSelection, QString::fromStdString(state->selected_text));
    Qt::InputMethodHints hints = Qt::ImhNone;
    // Hints for passwords and the like: the input method is asked to hide the text, not to store
    // it, and to leave out prediction and automatic capitals.
    if (state->secret) {
      hints = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
              Qt::ImhNoAutoUppercase;
    }
    answer(Qt::ImHints, static_cast<int>(hints));
  }

  Bounds bounds() const override { return to_bounds(win_->geometry()); }
  // The live geometry while the window is in its normal state, otherwise the last one seen in that
  // state. A window of 1180 x 760 that is then maximized keeps reporting 1180 x 760 here, while
  // bounds() gives the maximized size.
  Bounds restore_bounds() const override {
    return mode() == WindowMode::Windowed && !minimized() ? bounds() : restore_;
  }
  Size content_size() const override {
    return {static_cast<float>(win_->width()), static_cast<float>(win_->height())};
  }
  float scale_factor() const override { return static_cast<float>(win_->devicePixelRatio()); }
  // Fullscreen is tested first because the states are flags and can be set together: a window that
  // is both fullscreen and maximized counts as fullscreen. Minimized is not a mode; minimized()
  // and is_hidden() tell that.
  WindowMode mode() const override {
    auto s = win_->windowStates();
    if (s & Qt::WindowFullScreen) return WindowMode::Fullscreen;
    if (s & Qt::WindowMaximized) return WindowMode::Maximized;
    return WindowMode::Windowed;
  }
  bool is_active() const override { return win_->isActive(); }
  // Minimized counts as hidden even though Qt may still call such a window visible.
  bool is_hidden() const override { return !win_->isVisible() || minimized(); }
  WindowDecorations decorations() const override { return decorations_; }
  // Equal minimum and maximum sizes leave no room to resize.
  bool is_resizable() const override { return win_->minimumSize() != win_->maximumSize(); }
  std::optional<WindowButtonLayout> button_layout() const override { return button_layout_; }
  bool supports_translucency() const override { return translucent_; }
  Appearance appearance() const override { return appearance_; }
  std::string title() const override { return win_->title().toStdString(); }
  std::string portal_parent() const override {
    // A Wayland parent needs an exported handle; without one the dialog simply has no parent.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    // The form the desktop portals use for an X11 parent, with the window id in hexadecimal and no
    // prefix: id 0x3a00007 gives "x11:3a00007".
    return "x11:" + QString::number(win_->winId(), 16).toStdString();
  }
  std::optional<Display> display() const override {
    if (const QScreen* screen = win_->screen()) return to_display(screen);
    return std::nullopt;
  }

  void set_title(std::string_view title) override {
    win_->setTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
  }
  void move_to(Point origin) override {
    win_->setPosition(static_cast<int>(std::lround(origin.x)),
                      static_cast<int>(std::lround(origin.y)));
  }
  // At least 1 x 1 after rounding, so a size such as 0.2 does not become 0.
  void resize(Size size) override {
    win_->resize(std::max(1, static_cast<int>(std::lround(size.width))),
                 std::max(1, static_cast<int>(std::lround(size.height))));
  }
  void maximize() override { win_->showMaximized(); }
  void minimize() override { win_->showMinimized(); }
  // Leaves the maximized state if the window is in it; from any other mode, fullscreen included,
  // it maximizes.
  void zoom() override {
    if (mode() == WindowMode::Maximized) {
      win_->showNormal();
    } else {
      win_->showMaximized();
    }
  }
  void toggle_fullscreen() override {
    if (mode() == WindowMode::Fullscreen) {
      // Goes back to the mode noted on the way in. A window that was opened in fullscreen has no
      // such note and returns to its normal size.
      if (was_maximized_) {
        win_->showMaximized();
      } else {
        win_->showNormal();
      }
    } else {
      was_maximized_ = mode() == WindowMode::Maximized;
      win_->showFullScreen();
    }
  }
  void activate() override {
    win_->raise();
    win_->requestActivate();
  }
  void start_move() override { win_->startSystemMove(); }
  void start_resize(ResizeEdge edge) override { win_->startSystemResize(edges_of(edge)); }
  void set_cursor(Cursor cursor) override {
    // Kept apart from the shape that is showing, because on_mouse_move replaces that near a resize
    // edge and needs this one to put back afterwards.
    cursor_ = cursor;
    if (win_->cursor().shape() != cursor_shape(cursor))
      win_->setCursor(QCursor(cursor_shape(cursor)));
  }
  void set_icon(const RenderImage& icon) override {
    if (icon.frames.empty() || icon.width == 0 || icon.height == 0) return;
    // This QImage only wraps the frame's bytes, rows of width * 4 without padding. The copy()
    // below gives the icon pixels of its own, so it does not depend on how long the caller keeps
    // the image.
    QImage image(icon.frames.front().bgra.data(), static_cast<int>(icon.width),
                 static_cast<int>(icon.height), static_cast<qsizetype>(icon.width) * 4,
                 QImage::Format_ARGB32_Premultiplied);
    win_->setIcon(QIcon(QPixmap::fromImage(image.copy())));
  }
  // Three cases: no region takes input over the whole window, an empty list takes it nowhere, and
  // a list of rectangles takes it in their union.
  void set_input_region(const std::optional<std::vector<Bounds>>& region) override {
    // An empty mask means "no mask" to Qt, so nowhere is said with the window's input flag.
    const bool nowhere = region && region->empty();
    // Touched only when it differs, so a repeated call with the same kind of region does not set
    // the window's flags again.
    if (win_->flags().testFlag(Qt::WindowTransparentForInput) != nowhere) {
      win_->setFlag(Qt::WindowTransparentForInput, nowhere);
    }
    QRegion mask;
    if (region) {
      for (const auto& b : *region) mask += to_qrect(b);
    }
    win_->setMask(mask);
  }
  void set_client_inset(float inset) override {
    client_inset_ = inset;
    set_frame_extents();
  }
  // Closes without asking should_close. The title bar's close button calls win_->close() directly
  // instead, so that the application can refuse.
  void close() override {
    force_close_ = true;
    win_->close();
  }

  void request_frame() override {
    // Read before the flag is set, to tell the first request from later ones. Only the first may
    // queue an immediate frame; further requests go to requestUpdate, which Qt merges.
    const bool asked_already = frame_pending_;
    frame_pending_ = true;
    // An unexposed window only remembers the request. on_expose draws when the window appears, or
    // on_state_changed picks the request up.
    if (!win_->isExposed()) return;
    // Qt holds an update request back for its idle time (5 ms), which paces frames that follow
    // one another (an animation); a frame asked for after the window rested (a key, a load that
    // landed) is drawn on the next turn of the event loop instead.
    if (!asked_already && std::chrono::steady_clock::now() - last_frame_at_ >= kRestedFor) {
      // Queued, not called directly, so a request made inside a handler does not draw in the
      // middle of it. The window is the call's context, so Qt drops the call if the window is
      // deleted first; owner is tested for the time in between.
      QMetaObject::invokeMethod(
          win_,
          [w = win_] {
            if (w->owner) w->owner->on_update_request();
          },
          Qt::QueuedConnection);
      return;
    }
    win_->requestUpdate();
  }

  // Paints and hands the desktop only what changed since the last frame shown, so a small
  // animation (a toast's countdown, a spinner) does not repaint and copy the whole window.
  void present(const Scene& scene) override {
    if (!win_->isExposed()) return;
    auto& store = win_->store;
    // What the frame is painted on: size, scale and the colour beneath the scene. The colour is
    // clear for a translucent window, so its shadow margin shows the desktop, and otherwise
    // follows the light or dark appearance.
    const PresentedFrame::Surface surface{
        win_->size(), scale_factor(),
        translucent_                     ? QColor(Qt::transparent)
        : appearance_ == Appearance::Dark ? QColor(Qt::black)
                                          : QColor(Qt::white)};
    if (store.size() != win_->size()) {
      store.resize(win_->size());
      // A resized store does not reliably hold the old picture, so there is nothing left to
      // compare the new frame with.
      presented_.forget();
    }
    // Read before painting starts: a translucent store clears what it is about to paint.
    const QPaintDevice* device = store.paintDevice();
    // The cast is valid only if the store really paints to a QImage, which devType tells.
    // Otherwise prepare gets null and has to do without the old pixels.
    const auto* pixels = device && device->devType() == QInternal::Image
                             ? static_cast<const QImage*>(device)
                             : nullptr;
    const QRegion region = presented_.prepare(renderer_.painter(), scene, surface, pixels);
    // Nothing changed, so neither painting nor flushing is needed.
    if (region.isEmpty()) return;
    store.beginPaint(region);
    if (QPaintDevice* target = store.paintDevice()) {
      // The painter lives in this inner block so that it is finished before endPaint; a paint
      // device must not have an active painter at that point.
      QPainter p(target);
      presented_.paint(renderer_.painter(), scene, p);
    }
    store.endPaint();
    store.flush(region);
  }

  // Prepares texts at the window's present scale factor, ahead of the frame that will show them.
  // It is skipped while nothing is on screen.
  void prepare_ahead(std::span<const Primitive> primitives,
                     std::span<const Bounds> clips) override {
    if (win_->isExposed()) renderer_.painter().warm_texts(primitives, clips, scale_factor());
  }

  // Renders to an image of its own at the given size and scale. The backing store and presented_
  // are left alone, so a capture does not disturb what the next present compares with.
  std::expected<RgbaImage, std::string> capture_frame(const Scene& scene, Size viewport,
                                                      float scale) override {
    auto image = renderer_.render(scene, viewport, scale);
    if (!image) return std::unexpected(image.error().display());
    return std::move(*image);
  }

  // ---- From the native window ----

  void on_update_request() {
    // One request can lead to two calls, one queued and one from requestUpdate, or an expose may
    // already have drawn. The later call finds the flag cleared and stops here.
    if (!frame_pending_) return;
    // Cleared before the handler runs, so that an animation asking for its next frame from inside
    // this one is not lost.
    frame_pending_ = false;
    last_frame_at_ = std::chrono::steady_clock::now();
    if (ev_.frame) ev_.frame(false);
    // A frame may have focused or moved a text field: the input method asks again.
    if (QGuiApplication::focusWindow() == win_) {
      QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImHints);
    }
  }

  void on_expose() {
    if (!win_->isExposed()) return;
    // What the desktop shows of an exposed window is not ours to trust: all of it is painted.
    presented_.forget();
    frame_pending_ = false;
    // True tells the handler that this frame answers an expose; frames that were asked for pass
    // false.
    if (ev_.frame) ev_.frame(true);
  }

  void on_resized() {
    // Maximized, fullscreen, minimized and hidden geometry must not overwrite the bounds that the
    // window returns to.
    if (mode() == WindowMode::Windowed && !minimized() && win_->isVisible()) {
      restore_ = bounds();
    }
    if (ev_.resized) ev_.resized(content_size(), scale_factor());
    if (ev_.moved_or_mode_changed) ev_.moved_or_mode_changed();
  }

  void on_moved() {
    if (mode() == WindowMode::Windowed && !minimized() && win_->isVisible()) {
      restore_ = bounds();
    }
    if (ev_.moved_or_mode_changed) ev_.moved_or_mode_changed();
  }

  // Runs for changes of state and of visibility, which may both report one change. Comparing with
  // the last known values reports it once. Minimizing a maximized window leaves mode() at
  // Maximized, so only hidden_changed is sent.
  void on_state_changed() {
    bool hidden = is_hidden();
    WindowMode now = mode();
    bool mode_changed = now != last_mode_;
    last_mode_ = now;
    if (hidden != hidden_) {
      hidden_ = hidden;
      if (ev_.hidden_changed) ev_.hidden_changed(hidden);
      // A window shown again gets the frame it missed.
      if (!hidden && frame_pending_ && win_->isExposed()) win_->requestUpdate();
    }
    if (mode_changed && ev_.moved_or_mode_changed) ev_.moved_or_mode_changed();
  }

  void on_active_changed() {
    check_appearance();
    if (ev_.active_changed) ev_.active_changed(win_->isActive());
  }

  // Called from several places: the settings watch, theme and palette events, and activation. Only
  // a real difference is stored and reported, so extra calls are harmless.
  void check_appearance() {
    Appearance now = system_appearance();
    if (now == appearance_) return;
    appearance_ = now;
    if (ev_.appearance_changed) ev_.appearance_changed(now);
  }

  // True when the close goes ahead.
  bool on_close_request() {
    // A close asked for by the program skips the question; without a should_close handler nothing
    // stands in the way.
    if (!force_close_ && ev_.should_close && !ev_.should_close()) return false;
    return true;
  }

  void on_closed() {
    // Calls a copy, because the handler may destroy this object and ev_ with it; the function
    // being run has to outlive that. Nothing after the call may touch a member.
    auto closed = ev_.closed;
    if (closed) closed();
  }

  // The order decides who gets a press: first the application, then the resize border, then the
  // title bar areas. A press the application handles goes no further, so a button drawn close to
  // the edge stays clickable.
  void on_mouse_press(QMouseEvent* e) {
    Point at{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
    // Forgets an area left over from a press whose release never came here.
    pressed_area_.reset();
    if (auto button = mouse_button_from_qt(static_cast<int>(e->button()))) {
      // The window counts clicks itself (Qt reports only doubles), by the press's own time: the
      // X server's, in ms; 0 means the event carries none.
      MouseDownEvent down{*button, at, modifiers_from_qt(static_cast<int>(e->modifiers())), 1};
      if (e->timestamp() != 0) down.timestamp = std::chrono::milliseconds(e->timestamp());
      bool handled = send_input(down);
      if (handled) return;
    }
    if (e->button() != Qt::LeftButton) return;
    if (auto edges = resize_edges(at)) {
      win_->startSystemResize(edges);
      return;
    }
    auto area = ev_.control_area_at ? ev_.control_area_at(at) : std::nullopt;
    if (!area) return;
    // Moving starts with the press, as the window system then takes over the pointer. The buttons
    // only note the press and act on release.
    if (*area == WindowControlArea::Drag) {
      win_->startSystemMove();
    } else {
      pressed_area_ = area;
    }
  }

  void on_mouse_release(QMouseEvent* e) {
    Point at{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
    if (auto button = mouse_button_from_qt(static_cast<int>(e->button()))) {
      send_input(MouseUpEvent{*button, at, modifiers_from_qt(static_cast<int>(e->modifiers())), 1});
    }
    // Cleared whatever happens next, so one press can trigger at most one action.
    auto pressed = std::exchange(pressed_area_, std::nullopt);
    if (e->button() != Qt::LeftButton || !pressed) return;
    auto area = ev_.control_area_at ? ev_.control_area_at(at) : std::nullopt;
    // The release must land on the area that was pressed: pressing Close, sliding to Maximize and
    // letting go does nothing.
    if (area != pressed) return;
    switch (*pressed) {
      // Not reached from a press, since Drag is not stored in pressed_area_; the case keeps the
      // switch complete.
      case WindowControlArea::Drag:
        break;
      case WindowControlArea::Minimize:
        minimize();
        break;
      case WindowControlArea::Maximize:
        zoom();
        break;
      case WindowControlArea::Close:
        win_->close();  // asks the close handler
        break;
    }
  }

  // Only zooms the window from its drag area; nothing is sent to the application from here. With
  // no area under the pointer the comparison is false.
  void on_double_click(QMouseEvent* e) {
    Point at{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
    if (e->button() != Qt::LeftButton || !ev_.control_area_at) return;
    if (ev_.control_area_at(at) == WindowControlArea::Drag) zoom();
  }

  // Takes no point when the pointer has left the window; the application is told, but the cursor
  // is left as it is.
  void on_mouse_move(std::optional<Point> at) {
    if (ev_.pointer_moved) ev_.pointer_moved(at);
    if (!at || decorations_ != WindowDecorations::Client) return;
    // Near an edge the pointer shows the resize it would start.
    Qt::Edges e = resize_edges(*at);
    // Starts from the application's cursor, which therefore comes back by itself once the pointer
    // leaves the border.
    Qt::CursorShape shape = cursor_shape(cursor_);
    if (e == Qt::LeftEdge || e == Qt::RightEdge) shape = Qt::SizeHorCursor;
    if (e == Qt::TopEdge || e == Qt::BottomEdge) shape = Qt::SizeVerCursor;
    if (e == (Qt::TopEdge | Qt::LeftEdge) || e == (Qt::BottomEdge | Qt::RightEdge)) {
      shape = Qt::SizeFDiagCursor;
    }
    if (e == (Qt::TopEdge | Qt::RightEdge) || e == (Qt::BottomEdge | Qt::LeftEdge)) {
      shape = Qt::SizeBDiagCursor;
    }
    // Compared first, since this runs for each mouse move and the shape seldom changes.
    if (win_->cursor().shape() != shape) win_->setCursor(QCursor(shape));
  }

 private:
  bool minimized() const { return (win_->windowStates() & Qt::WindowMinimized) != 0; }

  // Tells an X11 window manager which margin is shadow, so it snaps and tiles the visible frame.
  void set_frame_extents() {
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = x11_connection();
    if (connection == nullptr) return;
    const xcb_atom_t extents = x11_atom(connection, "_GTK_FRAME_EXTENTS", false);
    if (extents == XCB_NONE) return;
    // The inset is in device-independent pixels while the property counts physical ones: 12 at a
    // scale factor of 1.5 gives 18.
    const auto px = static_cast<std::uint32_t>(std::lround(client_inset_ * scale_factor()));
    const auto window = static_cast<xcb_window_t>(win_->winId());
    // No margin is told by removing the property, not by writing zeros.
    if (px == 0) {
      xcb_delete_property(connection, window, extents);
    } else {
      const std::uint32_t sides[4] = {px, px, px, px};  // left, right, top, bottom
      // Four values of 32 bits each, replacing any earlier ones.
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, extents, XCB_ATOM_CARDINAL,
                          32, 4, sides);
    }
    xcb_flush(connection);
#endif
  }

  // The edges a press at `at` resizes from: only a windowed, client-decorated window.
  Qt::Edges resize_edges(Point at) const {
    if (decorations_ != WindowDecorations::Client || mode() != WindowMode::Windowed) return {};
    // Both borders are kResizeBorder wide: in a window 800 wide, x below 6 is the left edge and x
    // from 794 on is the right. The sides are tested separately, so (3, 3) gives LeftEdge |
    // TopEdge, a corner.
    Qt::Edges e;
    if (at.x < kResizeBorder) e |= Qt::LeftEdge;
    if (at.x >= static_cast<float>(win_->width() - kResizeBorder)) e |= Qt::RightEdge;
    if (at.y < kResizeBorder) e |= Qt::TopEdge;
    if (at.y >= static_cast<float>(win_->height() - kResizeBorder)) e |= Qt::BottomEdge;
    return e;
  }

  NativeWindow* win_;
  SceneRenderer renderer_;
  std::unique_ptr<detail::AccessibilityBridge> accessibility_;
  ReaderWatch reader_watch_;
  Subscription settings_;
  WindowDecorations decorations_;
  // Empty until set_events, though show() in the constructor can already cause events. This is why
  // each handler is tested before it is called.
  PlatformWindowEvents ev_;
  Bounds restore_;
  Appearance appearance_ = Appearance::Light;
  WindowMode last_mode_ = WindowMode::Windowed;
  Cursor cursor_ = Cursor::Arrow;
  std::optional<WindowControlArea> pressed_area_;
  TouchHoldRecognizer touch_hold_{0};
  QTimer* hold_timer_ = nullptr;  // the native window's child
  std::optional<WindowButtonLayout> button_layout_;
  float client_inset_ = 0;
  bool translucent_ = false;
  // The frame on screen, which the next one is compared with.
  PresentedFrame presented_;
  // Matches a window that has not been shown yet, so its first appearance counts as a change.
  bool hidden_ = true;
  bool frame_pending_ = false;
  // When the last asked-for frame was drawn; a window resting longer than kRestedFor draws the
  // next one at once.
  static constexpr std::chrono::milliseconds kRestedFor{16};
  std::chrono::steady_clock::time_point last_frame_at_{};
  bool force_close_ = false;
  bool was_maximized_ = false;
};

// Takes the events that have no handler of their own in QWindow or need a decision first, and
// passes the rest to the base class, which sends them on to the handlers below.
bool NativeWindow::event(QEvent* e) {
  if (!owner) return QWindow::event(e);
  switch (e->type()) {
    case QEvent::UpdateRequest:
      owner->on_update_request();
      return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
      return owner->on_drag_event(e);
    case QEvent::NativeGesture:
      // Only gestures that turn into a pinch are taken; others go to Qt's default handling.
      if (auto pinch = pinch_from_qt(*static_cast<QNativeGestureEvent*>(e))) {
        owner->send_input(*pinch);
        return true;
      }
      return QWindow::event(e);
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      owner->on_touch(static_cast<QTouchEvent*>(e));
      return QWindow::event(e);
    case QEvent::InputMethod:
      owner->on_input_method(static_cast<QInputMethodEvent*>(e));
      return true;
    case QEvent::InputMethodQuery:
      owner->on_input_method_query(static_cast<QInputMethodQueryEvent*>(e));
      return true;
    case QEvent::Close: {
      // A refused close is ignored, which keeps the window open, and returns true because the
      // event has been answered.
      if (!owner->on_close_request()) {
        e->ignore();
        return true;
      }
      // Closing runs other handlers, and one of them may destroy the owner, which clears the
      // pointer. on_closed is called only if the owner is still the same. The native window itself
      // survives until a later turn of the event loop, so returning through here is valid.
      QtWindow* was = owner;
      bool handled = QWindow::event(e);
      if (owner == was) owner->on_closed();
      return handled;
    }
    case QEvent::Leave:
      // Ends the pointer's hover first, then reports the exit as input.
      owner->on_mouse_move(std::nullopt);
      owner->send_input(MouseExitEvent{});
      break;
    case QEvent::ThemeChange:
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
      owner->check_appearance();
      break;
    default:
      break;
  }
  return QWindow::event(e);
}

void NativeWindow::exposeEvent(QExposeEvent*) {
  if (owner) owner->on_expose();
}

void NativeWindow::resizeEvent(QResizeEvent*) {
  // Runs before the owner hears of the new size, so a frame drawn in answer already has a store
  // that fits.
  store.resize(size());
  if (owner) owner->on_resized();
}

void NativeWindow::moveEvent(QMoveEvent*) {
  if (owner) owner->on_moved();
}

void NativeWindow::mousePressEvent(QMouseEvent* e) {
  if (owner) owner->on_mouse_press(e);
}

void NativeWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (owner) owner->on_mouse_release(e);
}

void NativeWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  if (owner) owner->on_double_click(e);
}

void NativeWindow::mouseMoveEvent(QMouseEvent* e) {
  if (owner) {
    Point at{static_cast<float>(e->position().x()), static_cast<float>(e->position().y())};
    // The hover position and cursor shape are updated before the application gets the move as
    // input.
    owner->on_mouse_move(at);
    owner->send_input(MouseMoveEvent{at, held_buttons_from_qt(static_cast<int>(e->buttons())),
                                     modifiers_from_qt(static_cast<int>(e->modifiers()))});
  }
}

void NativeWindow::wheelEvent(QWheelEvent* e) {
  if (owner) owner->on_wheel(e);
}

void NativeWindow::keyPressEvent(QKeyEvent* e) {
  if (owner) owner->on_key(e, true);
}

void NativeWindow::keyReleaseEvent(QKeyEvent* e) {
  if (owner) owner->on_key(e, false);
}

}  // namespace

// A QWindow cannot exist without a QGuiApplication, so this is checked first and reported as an
// error instead of failing inside Qt.
std::expected<std::unique_ptr<PlatformWindow>, WindowError> make_qt_window(
    const WindowOpenOptions& options, std::shared_ptr<TextSystem> text) {
  if (QGuiApplication::instance() == nullptr) {
    return std::unexpected(WindowError{WindowError::Kind::PlatformFailed, "Qt is not running"});
  }
  return std::make_unique<QtWindow>(options, std::move(text));
}

// Connects the application to this platform. The factory keeps its own reference to the text
// system, so that lives as long as windows can be opened, and all of them share it. The look is
// given as a function, to be read when it is wanted and not fixed now.
void install_qt_windows(App& app, std::shared_ptr<TextSystem> text) {
  install_window_platform(
      app, [text](const WindowOpenOptions& options) { return make_qt_window(options, text); },
      text);
  install_desktop_look(app, [] {
    return DesktopLook{system_appearance(), system_reduced_motion()};
  });
}

// The primary screen comes first and is skipped in the loop, so it is not listed twice; the others
// keep Qt's order. Without screens the list is empty.
std::vector<Display> displays() {
  std::vector<Display> out;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) out.push_back(to_display(primary));
  for (const QScreen* screen : QGuiApplication::screens()) {
    if (screen != primary) out.push_back(to_display(screen));
  }
  return out;
}

std::optional<Display> primary_display() {
  if (const QScreen* primary = QGuiApplication::primaryScreen()) return to_display(primary);
  return std::nullopt;
}

}  // namespace fw::platform
