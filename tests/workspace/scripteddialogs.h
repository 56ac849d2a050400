// A file-dialog provider for tests: answers the dialogs from a list given in
// advance (an empty answer cancels) and records what each dialog was asked
// with.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "workspace/filedialogs.h"

namespace tessavo::testing {

class ScriptedFileDialogs : public TFileDialogProvider {
public:
  struct Asked {
    TFileDialogKind Kind;
    QString Filter, DefaultExt, FileName;
  };

  QStringList Answers;        // taken from the front
  std::vector<Asked> Seen;    // one entry per dialog shown

  QString Choose(const TFileDialog& s, QWidget*) override {
    Seen.push_back({s.Kind, s.Filter, s.DefaultExt, s.FileName});
    return Answers.isEmpty() ? QString() : Answers.takeFirst();
  }
};

// Installs a scripted provider for the lifetime of the object and puts the
// desktop's back afterwards.
class ScopedScriptedDialogs {
public:
  ScopedScriptedDialogs() {
    auto p = std::make_unique<ScriptedFileDialogs>();
    provider_ = p.get();
    SetFileDialogProvider(std::move(p));
  }
  ~ScopedScriptedDialogs() { SetFileDialogProvider(nullptr); }
  ScriptedFileDialogs* operator->() { return provider_; }
  ScriptedFileDialogs& operator*() { return *provider_; }

private:
  ScriptedFileDialogs* provider_;
};

}  // namespace tessavo::testing
