// The open and save dialogs of the commands. A dialog object keeps its
// settings (filter, default extension, file name) between commands, as the
// main window's shared dialogs do; running it asks the one dialog provider,
// which the desktop implements with QFileDialog and tests replace with a
// scripted one.
//
// Filters are written "Description|pattern|Description|pattern" (patterns
// separated by ";"). After a confirmed dialog the chosen name has the default
// extension when it had none, and the current directory is the chosen file's
// folder (later relative names resolve there, as the user expects). Every
// dialog opens in the folder of the file last chosen in any dialog: a
// proposed name keeps only its file name part when it is a full path.
//
// A save dialog completes the name with its extension before it looks for
// files it would replace, and asks once about all of them: the chosen file
// and those the command writes beside it (Writes). Yes takes the name, No
// shows the dialog again, Cancel gives up.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "workspace/questions.h"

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
  // The files a save under the chosen (completed, absolute) name writes;
  // unset, the chosen file alone.
  std::function<QStringList(const QString& chosen)> Writes;

  // Runs the dialog through the provider; true when a file was chosen.
  bool Execute(QWidget* parent = nullptr);

  // The filter as Qt writes it ("Description (pattern);;..."), and the one
  // of them that FilterIndex names (empty when it names none).
  QString QtFilter() const;
  QString QtSelectedFilter() const;
  // name with DefaultExt added when its last path component has no extension.
  QString WithDefaultExt(const QString& name) const;
  // The name the dialog proposes: FileName, moved into the folder of the
  // file last chosen in a dialog when it is a full path.
  QString ProposedName() const;
};

// Asks once whether the files of `files` that exist may be replaced, naming
// every one of them; Yes when none exists.
TAnswer AskToReplace(const QStringList& files, QWidget* parent = nullptr);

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
