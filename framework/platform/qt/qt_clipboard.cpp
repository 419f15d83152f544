/*
 * Reads and writes the desktop clipboard through Qt, copying the data both ways so that callers
 * never hold Qt objects. Each write replaces the whole content, and both readers start from one
 * lookup that gives null while there is no GUI application. Absent content and a missing
 * application both come back as an empty optional.
 */
#include "framework/platform/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <memory>

#include "src/hash/fnv.h"

namespace fw::platform {
namespace {

class QtClipboard final : public Clipboard {
 public:
  void write_text(std::string_view text) override {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    // The explicit length matters because a string_view need not end in a null byte.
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
    const QMimeData* data = mime();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text().toStdString();
  }

  std::optional<ClipboardImage> read_image() override {
    const QMimeData* data = mime();
    if (!data) return std::nullopt;
    // The first picture entry in the clipboard's own order, its bytes untouched.
    for (const QString& format : data->formats()) {
      if (!format.startsWith(QStringLiteral("image/"))) continue;
      // Drops the six characters of "image/": "image/png" gives "png", while "image/svg+xml" gives
      // "svg+xml" and is passed over.
      std::string kind = format.mid(6).toStdString();
      if (kind != "png" && kind != "jpeg" && kind != "gif" && kind != "webp" && kind != "bmp") {
        continue;
      }
      QByteArray bytes = data->data(format);
      // An entry without bytes is skipped so that a later format can still supply the picture.
      if (bytes.isEmpty()) continue;
      ClipboardImage image;
      image.format = kind;
      image.bytes.assign(bytes.begin(), bytes.end());
      image.id = velpra::hash::fnv1a64(
          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
      return image;
    }
    return std::nullopt;
  }

 private:
  // The result is borrowed from the clipboard and may go stale when the content changes, so
  // callers copy from it at once.
  static const QMimeData* mime() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    return QGuiApplication::clipboard()->mimeData();
  }
};

}  // namespace

std::shared_ptr<Clipboard> make_qt_clipboard() { return std::make_shared<QtClipboard>(); }

}  // namespace fw::platform
