// The Yes/No/Cancel questions of the commands ("Save changes in the
// project?"). They go through one provider, as the file dialogs do: the
// desktop asks with a standard confirmation box, tests answer from a script.
#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace tessavo {

enum class TAnswer { Yes, No, Cancel };

class TQuestionProvider {
public:
  virtual ~TQuestionProvider() = default;
  // Shows the question with Yes, No and Cancel; closing the box is Cancel.
  virtual TAnswer AskYesNoCancel(const QString& text, QWidget* parent) = 0;
};

// Asks the installed provider (the desktop's message box unless a test
// installed another one).
TAnswer AskYesNoCancel(const QString& text, QWidget* parent = nullptr);
// Installs a provider; nullptr puts the desktop's back.
void SetQuestionProvider(std::unique_ptr<TQuestionProvider> provider);

}  // namespace tessavo
