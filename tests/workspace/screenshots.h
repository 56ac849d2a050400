// Pictures of the screen for a look by eye: when TESSAVO_SCREENSHOTS names a
// folder, SaveScreenShot writes the whole screen there as <name>.png.
#pragma once

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QTest>

namespace tessavo::testing {

inline void SaveScreenShot(const QString& name) {
  const QString folder = qEnvironmentVariable("TESSAVO_SCREENSHOTS");
  if (folder.isEmpty() || QGuiApplication::primaryScreen() == nullptr) return;
  QTest::qWait(150);  // the last frames reach the screen
  QDir().mkpath(folder);
  QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(name + ".png"));
}

}  // namespace tessavo::testing
