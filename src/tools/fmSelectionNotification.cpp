#include "tools/fmSelectionNotification.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "tools/fmSelectionProperties.h"
#include "ui_fmSelectionNotification.h"

namespace tessavo {

TfmSelectionNotification::TfmSelectionNotification(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::fmSelectionNotification>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  connect(ui_->btOK, &QPushButton::clicked, this, [this] { done(Ok); });
  connect(ui_->btStop, &QPushButton::clicked, this, [this] { done(Stop); });
  connect(ui_->btNoNotice, &QPushButton::clicked, this, [this] { done(NoNotice); });
}

TfmSelectionNotification::~TfmSelectionNotification() = default;

int TfmSelectionNotification::Notify(const QString& text, TColor color, QWidget* opener) {
  ui_->Label1->setText(text);
  ShowSwatch(ui_->Panel1, color);
  // A window manager keeps a notice above the window it belongs to (also a
  // window that stays on top) only when the notice is that window's
  // transient and stays on top too; otherwise every notice after the first
  // can open behind the window that asked for it.
  if (opener != nullptr) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, opener->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    if (parentWidget() != opener->window() || flags != windowFlags()) setParent(opener->window(), flags);
  }
  QTimer::singleShot(0, this, [this] {
    raise();
    activateWindow();
  });
  const int answer = exec();
  return answer == Stop || answer == NoNotice ? answer : Ok;
}

}  // namespace tessavo
