/*
 * Loads the embedded Inter and Noto Sans files into the font database and makes Inter the
 * application's default, with Noto Sans as its fallback.
 */
#include "ui/fonts.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace pos_app::ui {

bool register_fonts() {
  static const char* const files[] = {
      ":/fonts/Inter-Regular.otf", ":/fonts/Inter-Medium.otf", ":/fonts/Inter-SemiBold.otf",
      ":/fonts/Inter-Bold.otf",    ":/fonts/NotoSans-Regular.ttf",
  };
  bool all = true;
  for (const char* file : files) {
    // A negative id marks a failed file. The loop goes on, so the remaining fonts still load.
    if (QFontDatabase::addApplicationFont(QString::fromLatin1(file)) < 0) all = false;
  }
  QFont::insertSubstitution(QStringLiteral("Inter"), QStringLiteral("Noto Sans"));
  QFont font(QStringLiteral("Inter"));
  font.setFamilies({QStringLiteral("Inter"), QStringLiteral("Noto Sans")});
  QGuiApplication::setFont(font);
  return all;
}

}  // namespace pos_app::ui
