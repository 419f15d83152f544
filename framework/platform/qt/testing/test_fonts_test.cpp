// The test programs' fonts: the mono names reach the bundled face, and fonts the machine has
// beyond DejaVu stay out of sight, so pictures come out the same on any machine.

#include "framework/platform/qt/testing/test_fonts.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include "framework/platform/qt/testing/offscreen.h"

namespace fw::testing {
namespace {

TEST(TestFonts, MonoNamesReachTheBundledFaceAndNoOtherFontIsSeen) {
  ASSERT_FALSE(test_font_config().empty());
  static_cast<void>(bundled_text_system());
  for (const char* name : {"monospace", "Consolas", "JetBrains Mono"}) {
    QFont font(QString::fromLatin1(name));
    EXPECT_EQ(QFontInfo(font).family().toStdString(), "JetBrains Mono") << name;
  }
  // Qt lists the generic names beside the families; Public Sans also goes by its weights' names.
  const QStringList generic{QStringLiteral("Monospace"), QStringLiteral("Sans Serif"),
                            QStringLiteral("Serif")};
  for (const auto& family : QFontDatabase::families()) {
    EXPECT_TRUE(family.startsWith(QStringLiteral("DejaVu ")) ||
                family.startsWith(QStringLiteral("Public Sans")) ||
                family == QStringLiteral("JetBrains Mono") || generic.contains(family))
        << family.toStdString();
  }
}

}  // namespace
}  // namespace fw::testing
