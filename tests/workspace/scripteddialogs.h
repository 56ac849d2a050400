// Providers for tests: file dialogs answered from a list given in advance
// (an empty answer cancels), recording what each dialog was asked with; and
// Yes/No/Cancel questions answered the same way.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "workspace/filedialogs.h"
#include "workspace/questions.h"

namespace tessavo::testing {

class ScriptedFileDialogs : public TFileDialogProvider {
public:
  struct Asked {
    TFileDialogKind Kind;
    QString Filter, DefaultExt, FileName;
    int FilterIndex;
  };

  QStringList Answers;        // taken from the front
  std::vector<Asked> Seen;    // one entry per dialog shown

  QString Choose(const TFileDialog& s, QWidget*) override {
    Seen.push_back({s.Kind, s.Filter, s.DefaultExt, s.FileName, s.FilterIndex});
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

// A question provider for tests: answers from a list given in advance
// (Cancel when it runs out) and records the questions asked.
class ScriptedQuestions : public TQuestionProvider {
public:
  std::vector<TAnswer> Answers;  // taken from the front
  QStringList Asked;

  TAnswer AskYesNoCancel(const QString& text, QWidget*) override {
    Asked << text;
    if (Answers.empty()) return TAnswer::Cancel;
    const TAnswer a = Answers.front();
    Answers.erase(Answers.begin());
    return a;
  }
};

// Installs scripted questions for the lifetime of the object.
class ScopedScriptedQuestions {
public:
  ScopedScriptedQuestions() {
    auto p = std::make_unique<ScriptedQuestions>();
    provider_ = p.get();
    SetQuestionProvider(std::move(p));
  }
  ~ScopedScriptedQuestions() { SetQuestionProvider(nullptr); }
  ScriptedQuestions* operator->() { return provider_; }

private:
  ScriptedQuestions* provider_;
};

}  // namespace tessavo::testing
