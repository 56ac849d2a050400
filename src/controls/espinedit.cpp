/*
 * Implements the spin edits. TSpinLineEdit makes two auto-repeating child buttons and places them
 * at the right edge on each resize. Their clicks focus the box and call the virtual UpClick or
 * DownClick. TESpinEdit keeps its number only in the text: Value parses it and SetValue writes a
 * clamped, formatted value. Each text change that parses is remembered in last_, so leaving the
 * box can restore it. Keys, the context menu and middle-button pasting are filtered by
 * EditorEnabled and the read-only state.
 */
#include "controls/espinedit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

#include "core/numtext.h"

namespace tessavo {

namespace {

QToolButton* MakeHalf(QWidget* parent, Qt::ArrowType arrow, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setArrowType(arrow);
  b->setAutoRepeat(true);
  b->setAutoRepeatDelay(400);
  b->setAutoRepeatInterval(100);
  b->setFocusPolicy(Qt::NoFocus);
  b->setCursor(Qt::ArrowCursor);
  b->setIconSize(QSize(7, 5));
  return b;
}

}  // namespace

// ---- the button pair ----

TSpinLineEdit::TSpinLineEdit(QWidget* parent, int buttonWidth)
    : QLineEdit(parent),
      up_(MakeHalf(this, Qt::UpArrow, "up")),
      down_(MakeHalf(this, Qt::DownArrow, "down")) {
  up_->setFixedWidth(buttonWidth);
  down_->setFixedWidth(buttonWidth);
  // A click on a half steps the box and gives it the focus.
  connect(up_, &QToolButton::clicked, this, [this] {
    // The buttons never take the focus, so it is given here. Leaving the box later then applies
    // the range.
    setFocus(Qt::OtherFocusReason);
    UpClick();
  });
  connect(down_, &QToolButton::clicked, this, [this] {
    setFocus(Qt::OtherFocusReason);
    DownClick();
  });
  setTextMargins(0, 0, buttonWidth + 2, 0);
}

void TSpinLineEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const int w = up_->width();
  // Both halves sit inside the frame, and the down half takes the odd pixel. With a height of 23
  // and a frame of 2, h is 19: the up half is 9 pixels high and the down half 10.
  const int h = height() - 2 * frame;
  up_->setGeometry(width() - w - frame, frame, w, h / 2);
  down_->setGeometry(width() - w - frame, frame + h / 2, w, h - h / 2);
}

// ---- TESpinEdit ----

TESpinEdit::TESpinEdit(QWidget* parent) : TSpinLineEdit(parent, 15) {
  setText(QStringLiteral("0"));
  connect(this, &QLineEdit::textChanged, this, [this] { RememberValue(); });
}

void TESpinEdit::SetEditorEnabled(bool on) {
  editorEnabled_ = on;
  setAcceptDrops(on);
}

double TESpinEdit::Value() const {
  const std::optional<double> v = ParseDouble(text().toStdString());
  // Text that does not parse reads as MinValue, not as last_. ApplyRange repairs the text when the
  // box is left.
  return v.has_value() ? *v : min_;
}

void TESpinEdit::SetValue(double v) { setText(QString::fromStdString(FormatGeneral(CheckValue(v)))); }

double TESpinEdit::CheckValue(double v) const {
  // Equal bounds, both 0 by default, turn clamping off. With 0..10, 12 becomes 10 and -3 becomes
  // 0.
  if (max_ != min_) {
    if (v < min_) return min_;
    if (v > max_) return max_;
  }
  return v;
}

void TESpinEdit::UpClick() {
  if (isReadOnly()) {
    QApplication::beep();
    return;
  }
  // SetValue clamps the step. With 0..10, Increment 1 and a text of 10, Up keeps 10.
  SetValue(Value() + increment_);
}

void TESpinEdit::DownClick() {
  if (isReadOnly()) {
    QApplication::beep();
    return;
  }
  SetValue(Value() - increment_);
}

bool TESpinEdit::IsValidChar(QChar key) const {
  const char16_t c = key.unicode();
  if (!editorEnabled_) return c < 32 && c != 13 && c != 8;
  if (c < 32) return c != 13;
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

void TESpinEdit::keyPressEvent(QKeyEvent* event) {
  // The arrow keys step before any filtering, so they still work with the editor off.
  if (event->key() == Qt::Key_Up) {
    UpClick();
    return;
  }
  if (event->key() == Qt::Key_Down) {
    DownClick();
    return;
  }
  if (!editorEnabled_ || isReadOnly()) {
    if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)) return;
    // Delete beeps only with the editor off. In a read-only box it goes on to QLineEdit, which
    // leaves read-only text alone.
    if (!editorEnabled_ && event->key() == Qt::Key_Delete) {
      QApplication::beep();
      return;
    }
  }
  const QString text = event->text();
  // Keys that type a character (Enter and Backspace included) are filtered;
  // movement and shortcut keys go on.
  const bool typed = !text.isEmpty() && text.at(0).unicode() != 127 &&
                     !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  // Character 127 and Ctrl or Alt combinations do not count as typed, so shortcuts such as copy
  // reach QLineEdit.
  if (typed && !IsValidChar(text.at(0))) {
    QApplication::beep();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TESpinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  ApplyRange();
}

void TESpinEdit::ApplyRange() {
  // A box left empty or holding no number shows its last value again.
  if (!ParseDouble(text().toStdString()).has_value()) {
    SetValue(last_);
    return;
  }
  const double v = Value();
  // Only a value outside the range is rewritten, so an in-range text such as 1.50 keeps the form
  // it was typed in.
  if (CheckValue(v) != v) SetValue(v);
}

void TESpinEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  if (!editorEnabled_)
    for (QAction* a : menu->actions())
      if (a->objectName() == "edit-cut" || a->objectName() == "edit-paste" ||
          a->objectName() == "edit-delete")
        a->setEnabled(false);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TESpinEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button pastes the selection of the desktop.
  if (event->button() == Qt::MiddleButton && !editorEnabled_) return;
  QLineEdit::mouseReleaseEvent(event);
}

void TESpinEdit::RememberValue() {
  // Text that does not parse, such as a lone "-" while typing, leaves last_ as it was.
  if (const std::optional<double> v = ParseDouble(text().toStdString())) last_ = *v;
}

}  // namespace tessavo
