#include "framework/platform/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <memory>

namespace fw::platform {
namespace {

class QtClipboard final : public Clipboard {
 public:
  void write_text(std::string_view text) override {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }

  void write_png(std::span<const std::uint8_t> png) override {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    // Only the PNG entry: setImage would re-encode the picture and add other formats.
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("image/png"), QByteArray(reinterpret_cast<const char*>(png.data()),
                                                          static_cast<qsizetype>(png.size())));
    QGuiApplication::clipboard()->setMimeData(data.release());  // the clipboard owns it
  }
};

}  // namespace

std::shared_ptr<Clipboard> make_qt_clipboard() { return std::make_shared<QtClipboard>(); }

}  // namespace fw::platform
