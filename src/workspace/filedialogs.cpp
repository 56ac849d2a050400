#include "workspace/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace tessavo {

namespace {

class TDesktopFileDialogs : public TFileDialogProvider {
public:
  QString Choose(const TFileDialog& s, QWidget* parent) override {
    QString start = s.FileName.isEmpty() ? QDir::currentPath() : s.FileName;
    QString selected = s.QtSelectedFilter();
    QString* chosenFilter = selected.isEmpty() ? nullptr : &selected;
    if (s.Kind == TFileDialogKind::Open)
      return QFileDialog::getOpenFileName(parent, s.Title, start, s.QtFilter(), chosenFilter);
    return QFileDialog::getSaveFileName(parent, s.Title, start, s.QtFilter(), chosenFilter);
  }
};

std::unique_ptr<TFileDialogProvider>& Installed() {
  static std::unique_ptr<TFileDialogProvider> provider;
  return provider;
}

}  // namespace

TFileDialogProvider& FileDialogProvider() {
  auto& p = Installed();
  if (!p) p = std::make_unique<TDesktopFileDialogs>();
  return *p;
}

void SetFileDialogProvider(std::unique_ptr<TFileDialogProvider> provider) {
  Installed() = std::move(provider);
}

QString TFileDialog::QtFilter() const {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  if (Filter.isEmpty()) return {};
  if (parts.size() == 1) return parts[0];  // a bare pattern such as "*.tvo"
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns = patterns.replace(QLatin1Char(';'), QLatin1Char(' ')).simplified();
    // The description loses the patterns it shows itself (Qt reads them
    // from the last parenthesis) but keeps every name: "Paradox table
    // (*.db);DBase table (*.dbf)" names both kinds.
    QStringList names;
    for (QString name : parts[i].split(QLatin1Char(';'))) {
      const qsizetype open = name.indexOf(QLatin1Char('('));
      if (open >= 0) name = name.left(open);
      if (!name.trimmed().isEmpty()) names << name.trimmed();
    }
    out << names.join(QStringLiteral(", ")) + " (" + patterns + ")";
  }
  return out.join(QStringLiteral(";;"));
}

QString TFileDialog::QtSelectedFilter() const {
  const QStringList filters = QtFilter().split(QStringLiteral(";;"));
  return FilterIndex >= 1 && FilterIndex <= filters.size() && !Filter.isEmpty() ? filters[FilterIndex - 1] : QString();
}

QString TFileDialog::WithDefaultExt(const QString& name) const {
  if (DefaultExt.isEmpty() || name.isEmpty()) return name;
  if (!QFileInfo(name).suffix().isEmpty()) return name;
  QString ext = DefaultExt;
  if (!ext.startsWith(QLatin1Char('.'))) ext.prepend(QLatin1Char('.'));
  return name.endsWith(QLatin1Char('.')) ? name.left(name.size() - 1) + ext : name + ext;
}

bool TFileDialog::Execute(QWidget* parent) {
  const QString chosen = FileDialogProvider().Choose(*this, parent);
  if (chosen.isEmpty()) return false;
  FileName = QDir::cleanPath(QFileInfo(WithDefaultExt(chosen)).absoluteFilePath());
  QDir::setCurrent(QFileInfo(FileName).absolutePath());
  return true;
}

}  // namespace tessavo
