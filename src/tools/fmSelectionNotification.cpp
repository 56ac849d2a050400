#include "tools/fmSelectionNotification.h"

#include <QLabel>
#include <QPushButton>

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

int TfmSelectionNotification::Notify(const QString& text, TColor color) {
  ui_->Label1->setText(text);
  ShowSwatch(ui_->Panel1, color);
  const int answer = exec();
  return answer == Stop || answer == NoNotice ? answer : Ok;
}

}  // namespace tessavo
