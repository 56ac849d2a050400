/*
 * Implements the two small spin edits on TSpinLineEdit. Each keeps a mutable last_. Value
 * refreshes last_ whenever the text parses, and SetValue sets it directly, so Value falls back to
 * the last good number. Leaving the box replaces unparsable text with that number. ApplyLimit sets
 * one bound and pulls the current value to it.
 */
#include "controls/kvedits.h"

#include <limits>

#include "core/numtext.h"
#include "core/numerics/nicenumbers.h"

namespace tessavo {

namespace {

// Index 0 sets the lower bound, 1 the upper one; a value beyond the new
// bound moves to it.
template <class Box, class T>
void ApplyLimit(Box& box, int index, T v, T& min, T& max) {
  if (index == 0) {
    min = v;
    if (box.Value() < v) box.SetValue(v);
  } else {
    // With Min 0, Max 10 and a value of 8, SetLimit(1, 5) makes Max 5 and the value 5.
    max = v;
    if (box.Value() > v) box.SetValue(v);
  }
}

}  // namespace

// ---- TKvSpinEdit ----

TKvSpinEdit::TKvSpinEdit(QWidget* parent) : TSpinLineEdit(parent, 16) {
  setText(QStringLiteral("0"));
}

void TKvSpinEdit::SetLimit(int index, int v) { ApplyLimit(*this, index, v, min_, max_); }

int TKvSpinEdit::Value() const {
  if (const std::optional<std::int32_t> v = ParseInt32(text().toStdString())) last_ = *v;
  return last_;
}

void TKvSpinEdit::SetValue(int v) {
  setText(QString::number(v));
  last_ = v;
}

void TKvSpinEdit::UpClick() {
  const int v = Value();
  // Stopping at the int maximum keeps v + 1 from overflowing. DownClick stops at the minimum for
  // the same reason.
  if (v == std::numeric_limits<int>::max()) return;
  SetValue(Limited() && v + 1 > max_ ? max_ : v + 1);
}

void TKvSpinEdit::DownClick() {
  const int v = Value();
  if (v == std::numeric_limits<int>::min()) return;
  SetValue(Limited() && v - 1 < min_ ? min_ : v - 1);
}

void TKvSpinEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Only the text is repaired here. No range is applied when the box is left.
  if (!ParseInt32(text().toStdString()).has_value()) SetValue(last_);
}

// ---- TKvSpinFloatEdit ----

TKvSpinFloatEdit::TKvSpinFloatEdit(QWidget* parent) : TSpinLineEdit(parent, 16) {
  setText(QStringLiteral("0"));
}

void TKvSpinFloatEdit::SetLimit(int index, double v) { ApplyLimit(*this, index, v, min_, max_); }

double TKvSpinFloatEdit::Value() const {
  if (const std::optional<double> v = ParseDouble(text().toStdString())) last_ = *v;
  return last_;
}

void TKvSpinFloatEdit::SetValue(double v) {
  setText(QString::fromStdString(FormatGeneral(v)));
  last_ = v;
}

void TKvSpinFloatEdit::UpClick() {
  const double v = NextNiceUp(Value());
  SetValue(Limited() && v > max_ ? max_ : v);
}

void TKvSpinFloatEdit::DownClick() {
  const double v = NextNiceDown(Value());
  SetValue(Limited() && v < min_ ? min_ : v);
}

void TKvSpinFloatEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (!ParseDouble(text().toStdString()).has_value()) SetValue(last_);
}

}  // namespace tessavo
