#include "workspace/xlappl.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

#include "core/comtypes.h"

namespace tessavo {

namespace {

// The desktop's opener. QDesktopServices hands a file to xdg-open and
// reports success as soon as that starts, also when xdg-open then finds no
// application; so xdg-open is run here and its answer awaited for a few
// seconds (it returns at once when it hands the file on, or fails).
class TDesktopOpener : public TDocumentOpener {
public:
  bool Open(const QString& fileName) override {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (tool.isEmpty()) return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    auto* run = new QProcess(QCoreApplication::instance());
    run->setProcessChannelMode(QProcess::ForwardedChannels);
    run->start(tool, {fileName});
    if (!run->waitForStarted(3000)) {
      delete run;
      return false;
    }
    if (run->waitForFinished(kWaitMs)) {
      const bool opened = run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0;
      delete run;
      return opened;
    }
    // Still busy (an application run in its place): it goes on by itself.
    QObject::connect(run, &QProcess::finished, run, &QObject::deleteLater);
    return true;
  }

private:
  static constexpr int kWaitMs = 5000;
};

}  // namespace

std::unique_ptr<TDocumentOpener> MakeDesktopOpener() { return std::make_unique<TDesktopOpener>(); }

namespace {

std::unique_ptr<TDocumentOpener>& Installed() {
  static std::unique_ptr<TDocumentOpener> opener = std::make_unique<TDesktopOpener>();
  return opener;
}

}  // namespace

TDocumentOpener& DocumentOpener() { return *Installed(); }

void SetDocumentOpener(std::unique_ptr<TDocumentOpener> opener) {
  Installed() = opener ? std::move(opener) : std::make_unique<TDesktopOpener>();
}

QString TXLApplication::Show() {
  // A new name that no other export takes; the file stays for the
  // spreadsheet application.
  QTemporaryFile reserve(QDir::tempPath() + "/Tessavo-XXXXXX.xlsx");
  reserve.setAutoRemove(false);
  if (!reserve.open()) throw TessavoError("Cannot create a workbook file in " + QDir::tempPath().toStdString());
  const QString name = reserve.fileName();
  reserve.close();
  try {
    WriteSheetFile(name.toStdString(), cells_);
  } catch (...) {
    QFile::remove(name);
    throw;
  }
  if (!DocumentOpener().Open(name))
    throw TessavoError("No spreadsheet application could open the workbook. It is saved as " +
                       QDir::toNativeSeparators(name).toStdString());
  return name;
}

}  // namespace tessavo
