#include "workspace/xlappl.h"

#include <QDesktopServices>
#include <QDir>
#include <QTemporaryFile>
#include <QUrl>

#include "core/comtypes.h"

namespace tessavo {

namespace {

class TDesktopOpener : public TDocumentOpener {
public:
  bool Open(const QString& fileName) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName)); }
};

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
    throw TessavoError("No application opens the workbook " + name.toStdString());
  return name;
}

}  // namespace tessavo
