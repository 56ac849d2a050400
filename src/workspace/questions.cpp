/*
 * Keeps one installed question provider, created as the desktop message box on the first question;
 * SetQuestionProvider replaces it, and a null replacement is filled again with the desktop box
 * when the next question is asked.
 */
#include "workspace/questions.h"

#include <QApplication>
#include <QMessageBox>

namespace tessavo {

namespace {

class TDesktopQuestions : public TQuestionProvider {
public:
  TAnswer AskYesNoCancel(const QString& text, QWidget* parent) override {
    const QMessageBox::StandardButton b = QMessageBox::question(
        parent, QApplication::applicationName(), text,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Any button other than Yes or No, such as closing the box, counts as Cancel.
    return b == QMessageBox::Yes ? TAnswer::Yes : b == QMessageBox::No ? TAnswer::No : TAnswer::Cancel;
  }
};

std::unique_ptr<TQuestionProvider>& Installed() {
  static std::unique_ptr<TQuestionProvider> provider;
  return provider;
}

}  // namespace

TAnswer AskYesNoCancel(const QString& text, QWidget* parent) {
  auto& p = Installed();
  if (!p) p = std::make_unique<TDesktopQuestions>();
  return p->AskYesNoCancel(text, parent);
}

void SetQuestionProvider(std::unique_ptr<TQuestionProvider> provider) { Installed() = std::move(provider); }

}  // namespace tessavo
