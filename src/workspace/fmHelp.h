// The help window: a fixed-size dialog captioned "Tessavo Help" whose
// client is one text browser showing the help page shipped inside the
// program (a Qt resource); each activation brings the browser back to that
// page when it shows another one.
#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class fmHelpLink;
}

namespace tessavo {

class TfmHelpLink : public QDialog {
  Q_OBJECT
public:
  explicit TfmHelpLink(QWidget* parent = nullptr);
  ~TfmHelpLink() override;

  Ui::fmHelpLink& Form() { return *ui_; }
  // The address of the help page.
  static QUrl HelpPage();

protected:
  bool event(QEvent* e) override;

private:
  void FormActivate();
  std::unique_ptr<Ui::fmHelpLink> ui_;
};

}  // namespace tessavo
