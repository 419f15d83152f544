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

  std::optional<std::string> read_text() override {
    const QMimeData* data = mime_data();
    if (data == nullptr || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
  }

  std::optional<ClipboardImage> read_image() override {
    const QMimeData* data = mime_data();
    if (data == nullptr) return std::nullopt;
    // The entries as the source offered them, in its order; the first picture counts.
    for (const QString& format : data->formats()) {
      if (!format.startsWith(QStringLiteral("image/"))) continue;
      QByteArray bytes = data->data(format);
      if (bytes.isEmpty()) continue;
      return clipboard_image(format.mid(6).toStdString(),
                             std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    return std::nullopt;
  }

 private:
  static const QMimeData* mime_data() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    return QGuiApplication::clipboard()->mimeData();
  }
};

}  // namespace

std::shared_ptr<Clipboard> make_qt_clipboard() { return std::make_shared<QtClipboard>(); }

}  // namespace fw::platform
