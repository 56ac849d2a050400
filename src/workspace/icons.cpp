/*
 * Builds the program's icons from PNG resources named after a picture and a size, one file per
 * listed size, and for buttons asks the desktop theme first with the shipped icon as fallback.
 */
#include "workspace/icons.h"

#include <QString>

// The pictures are linked into the GUI library, which is static.
static void InitIconResource() { Q_INIT_RESOURCE(icons); }

namespace tessavo {

namespace {

QIcon Shipped(const char* picture, std::initializer_list<int> sizes) {
  // Registers the resource before each lookup; Shipped("program", {16}) adds
  // ":/icons/program-16.png" at 16 by 16.
  InitIconResource();
  QIcon icon;
  for (int size : sizes)
    icon.addFile(QStringLiteral(":/icons/%1-%2.png").arg(QLatin1String(picture)).arg(size), QSize(size, size));
  return icon;
}

}  // namespace

QIcon ProgramIcon() { return Shipped("program", {16, 24, 32, 48, 64, 128}); }

QIcon ButtonIcon(const char* picture, const char* themeName) {
  const QIcon shipped = Shipped(picture, {16, 24, 32});
  if (themeName == nullptr || *themeName == 0) return shipped;
  return QIcon::fromTheme(QLatin1String(themeName), shipped);
}

}  // namespace tessavo
