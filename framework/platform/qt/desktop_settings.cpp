/*
 * Reads desktop settings with blocking D-Bus calls to the settings portal and turns each answer
 * into an optional, where none means no usable answer. The portal_ functions take the bus to ask,
 * and the system_ functions pass them the session bus and decide what none becomes. Nothing is
 * cached, so each query is a fresh round trip. Watching carries no values either: the callback
 * only learns that something changed and has to query again.
 */
#include "framework/platform/qt/desktop_settings.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QTimer>
#include <memory>

#include "framework/platform/qt/detail/qt_desktop_settings.h"

namespace fw::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// A setting read from the portal, unwrapped from its variants.
std::optional<QVariant> portal_setting(const QDBusConnection& bus, const QString& ns,
                                       const QString& key) {
  if (!bus.isConnected()) return std::nullopt;
  auto call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  call << ns << key;
  // Blocks the calling thread for at most 300 ms. A timeout or a D-Bus error comes back as a
  // message of another type, which the check below turns into none.
  QDBusMessage reply = bus.call(call, QDBus::Block, 300);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    return std::nullopt;
  }
  // The value may sit in more than one variant (a variant holding a variant holding 1u), so the
  // loop peels until a plain value is left.
  QVariant v = reply.arguments().front();
  while (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
  return v;
}

}  // namespace

std::optional<Appearance> portal_appearance(const QDBusConnection& bus) {
  auto scheme = portal_setting(bus, QStringLiteral("org.freedesktop.appearance"),
                               QStringLiteral("color-scheme"));
  if (!scheme) return std::nullopt;
  if (scheme->toUInt() == 1) return Appearance::Dark;
  if (scheme->toUInt() == 2) return Appearance::Light;
  // Any other value, 0 included, counts as no preference and leaves the choice to the caller's
  // fallback.
  return std::nullopt;
}

std::optional<bool> portal_reduced_motion(const QDBusConnection& bus) {
  auto on = portal_setting(bus, QStringLiteral("org.gnome.desktop.interface"),
                           QStringLiteral("enable-animations"));
  if (!on) return std::nullopt;
  // The setting says animations are on, the result says motion is reduced, hence the negation.
  return !on->toBool();
}

std::optional<WindowButtonLayout> portal_button_layout(const QDBusConnection& bus) {
  auto layout = portal_setting(bus, QStringLiteral("org.gnome.desktop.wm.preferences"),
                               QStringLiteral("button-layout"));
  if (!layout) return std::nullopt;
  return parse_window_button_layout(layout->toString().toStdString());
}

Subscription watch_portal_settings(QDBusConnection bus, std::function<void()> changed) {
  if (!bus.isConnected()) return {};
  // QtDBus delivers signals to slots only; a timer's start() is one that needs no generated
  // code, and its timeout runs the callback on the UI thread.
  auto timer = std::make_shared<QTimer>();
  timer->setSingleShot(true);
  // start() on a running timer restarts it, so signals that arrive before it fires share one
  // callback.
  timer->setInterval(0);
  QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(changed));
  if (!bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), timer.get(),
                   SLOT(start()))) {
    return {};
  }
  // The capture keeps the timer, the signal's receiver, alive for as long as the subscription
  // holds this function.
  return Subscription([bus, timer]() mutable {
    bus.disconnect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), timer.get(),
                   SLOT(start()));
  });
}

Appearance system_appearance() {
  if (auto look = portal_appearance(QDBusConnection::sessionBus())) return *look;
  QColor window = QGuiApplication::palette().color(QPalette::Window);
  // Lightness runs from 0 to 255: a window colour of #202020 has 32 and gives Dark, #f0f0f0 has
  // 240 and gives Light.
  return window.lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

bool system_reduced_motion() {
  return portal_reduced_motion(QDBusConnection::sessionBus()).value_or(false);
}

std::optional<WindowButtonLayout> system_button_layout() {
  return portal_button_layout(QDBusConnection::sessionBus());
}

Subscription watch_desktop_settings(std::function<void()> changed) {
  return watch_portal_settings(QDBusConnection::sessionBus(), std::move(changed));
}

}  // namespace fw::platform
