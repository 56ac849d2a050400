// "Selected points": the modal notice of the selection window, telling how
// many records a command marked, with their colour. Its answers: OK, "Stop"
// (ends an "Auto" run) and "Do not show notification".
#pragma once

#include <QDialog>
#include <memory>

#include "core/scene/wincolor.h"

namespace Ui {
class fmSelectionNotification;
}

namespace tessavo {

class TfmSelectionNotification : public QDialog {
  Q_OBJECT
public:
  // Answers of the notice.
  enum TAnswer { Ok = 1, Stop = 2, NoNotice = 7 };

  explicit TfmSelectionNotification(QWidget* parent = nullptr);
  ~TfmSelectionNotification() override;

  Ui::fmSelectionNotification& Form() { return *ui_; }
  // Shows Text and Color and waits for the answer (a closed notice is OK).
  // With Opener, the notice belongs to Opener's window and stays above it.
  int Notify(const QString& text, TColor color, QWidget* opener = nullptr);

private:
  std::unique_ptr<Ui::fmSelectionNotification> ui_;
};

}  // namespace tessavo
