// The open and save dialogs of the commands. A dialog object keeps its
// settings (filter, default extension, file name) between commands, as the
// main window's shared dialogs do; running it asks the one dialog provider,
// which the desktop implements with QFileDialog and tests replace with a
// scripted one.
//
// Filters are written "Description|pattern|Description|pattern" (patterns
// separated by ";"). After a confirmed dialog the chosen name has the default
// extension when it had none, and the current directory is the chosen file's
// folder (later relative names resolve there, as the user expects).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

namespace tessavo {

enum class TFileDialogKind { Open, Save };

class TFileDialog {
public:
  explicit TFileDialog(TFileDialogKind kind) : Kind(kind) {}

  TFileDialogKind Kind;
  QString Title;
  QString Filter;      // "Description|pattern|..."; empty: all files
  QString DefaultExt;  // added when the chosen name has none; "tvo" or ".tvo"
  QString FileName;    // the proposed name before, the chosen file after Execute
  int FilterIndex = 1;  // the filter shown first, counted from 1

  // Runs the dialog through the provider; true when a file was chosen.
  bool Execute(QWidget* parent = nullptr);

  // The filter as Qt writes it ("Description (pattern);;..."), and the one
  // of them that FilterIndex names (empty when it names none).
  QString QtFilter() const;
  QString QtSelectedFilter() const;
  // name with DefaultExt added when its last path component has no extension.
  QString WithDefaultExt(const QString& name) const;
};

class TFileDialogProvider {
public:
  virtual ~TFileDialogProvider() = default;
  // Shows the dialog described by settings; returns the chosen file's name,
  // or an empty text when the user cancelled.
  virtual QString Choose(const TFileDialog& settings, QWidget* parent) = 0;
};

// The provider every dialog asks (the desktop's QFileDialog unless a test
// installed another one).
TFileDialogProvider& FileDialogProvider();
// Installs a provider; nullptr puts the desktop's back.
void SetFileDialogProvider(std::unique_ptr<TFileDialogProvider> provider);

}  // namespace tessavo
