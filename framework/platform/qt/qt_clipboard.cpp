#include "framework/platform/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace fw::platform {
namespace {

class QtClipboard final : public Clipboard {
 public:
  void write_text(std::string_view text) override {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }
};

}  // namespace

std::shared_ptr<Clipboard> make_qt_clipboard() { return std::make_shared<QtClipboard>(); }

}  // namespace fw::platform
