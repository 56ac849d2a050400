#include "workspace/filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace tessavo {

namespace {

class TDesktopFileDialogs : public TFileDialogProvider {
public:
  QString Choose(const TFileDialog& s, QWidget* parent) override {
    const QString start = s.FileName.isEmpty() ? QDir::currentPath() : s.FileName;
    QFileDialog dialog(parent, s.Title, start, s.QtFilter());
    // The question about replacing files is the command's own (it names
    // every file the command writes), asked once the name is complete.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (s.Kind == TFileDialogKind::Open) {
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
    }
    if (const QString selected = s.QtSelectedFilter(); !selected.isEmpty()) dialog.selectNameFilter(selected);
    if (dialog.exec() != QDialog::Accepted) return {};
    // The dialog reads double quotes in a typed name as a list of names
    // ("tour "x".bmp" would be x); a save takes what was typed as one name.
    if (s.Kind == TFileDialogKind::Save)
      if (const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        if (const QString typed = edit->text(); typed.contains(QLatin1Char('"')))
          return QDir::isAbsolutePath(typed) ? typed : dialog.directory().absoluteFilePath(typed);
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
  }
};

// The folder of the file last chosen in any dialog; empty before the first.
QString& LastFolder() {
  static QString folder;
  return folder;
}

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

QString TFileDialog::ProposedName() const {
  if (LastFolder().isEmpty() || !QDir::isAbsolutePath(FileName)) return FileName;
  // A name such as "folder/" proposes the folder alone.
  const QString name = FileName.endsWith(QLatin1Char('/')) ? QString() : QFileInfo(FileName).fileName();
  return QDir(LastFolder()).filePath(name) + (name.isEmpty() ? QStringLiteral("/") : QString());
}

TAnswer AskToReplace(const QStringList& files, QWidget* parent) {
  QStringList existing;
  for (const QString& f : files)
    if (QFileInfo::exists(f) && !existing.contains(f)) existing << f;
  if (existing.isEmpty()) return TAnswer::Yes;
  if (existing.size() == 1)
    return AskYesNoCancel(QDir::toNativeSeparators(existing[0]) + " already exists. Do you want to replace it?",
                          parent);
  QString text = QStringLiteral("These files already exist:");
  for (const QString& f : existing) text += QLatin1Char('\n') + QDir::toNativeSeparators(f);
  return AskYesNoCancel(text + "\nDo you want to replace them?", parent);
}

bool TFileDialog::Execute(QWidget* parent) {
  TFileDialog shown = *this;
  shown.FileName = ProposedName();
  for (;;) {
    const QString chosen = FileDialogProvider().Choose(shown, parent);
    if (chosen.isEmpty()) return false;
    const QString name = QDir::cleanPath(QFileInfo(WithDefaultExt(chosen)).absoluteFilePath());
    if (Kind == TFileDialogKind::Save) {
      const TAnswer a = AskToReplace(Writes ? Writes(name) : QStringList{name}, parent);
      if (a == TAnswer::Cancel) return false;
      if (a == TAnswer::No) {
        shown.FileName = name;  // shown again with the name chosen
        continue;
      }
    }
    FileName = name;
    LastFolder() = QFileInfo(FileName).absolutePath();
    QDir::setCurrent(LastFolder());
    return true;
  }
}

}  // namespace tessavo
