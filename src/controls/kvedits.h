// Two small spin edits: TKvSpinEdit, an integer box whose buttons add or
// subtract 1, and TKvSpinFloatEdit, a floating-point box whose buttons move
// along the nice numbers (core/numerics/nicenumbers.h). Both hold their value
// within Min..Max when the two differ (the buttons stop there, and setting a
// bound moves a value beyond it); they filter no keys and never beep. A box
// left empty or holding no number reads and shows its last good value.
//
// User-interface thread only.
#pragma once

#include "controls/espinedit.h"

namespace tessavo {

class TKvSpinEdit : public TSpinLineEdit {
  Q_OBJECT
  Q_PROPERTY(int Min READ Min WRITE SetMin)
  Q_PROPERTY(int Max READ Max WRITE SetMax)
  Q_PROPERTY(int Value READ Value WRITE SetValue USER true)
public:
  explicit TKvSpinEdit(QWidget* parent = nullptr);

  int Min() const { return min_; }
  int Max() const { return max_; }
  // Index 0 sets Min, 1 sets Max; a value beyond the new bound moves to it.
  void SetLimit(int index, int v);
  void SetMin(int v) { SetLimit(0, v); }
  void SetMax(int v) { SetLimit(1, v); }
  bool Limited() const { return min_ != max_; }

  // The number in the text, or the last one read when there is none.
  int Value() const;
  void SetValue(int v);

  void UpClick() override;
  void DownClick() override;

protected:
  void focusOutEvent(QFocusEvent* event) override;

private:
  int min_ = 0, max_ = 0;
  mutable int last_ = 0;
};

class TKvSpinFloatEdit : public TSpinLineEdit {
  Q_OBJECT
  Q_PROPERTY(double Min READ Min WRITE SetMin)
  Q_PROPERTY(double Max READ Max WRITE SetMax)
  Q_PROPERTY(double Value READ Value WRITE SetValue USER true)
public:
  explicit TKvSpinFloatEdit(QWidget* parent = nullptr);

  double Min() const { return min_; }
  double Max() const { return max_; }
  void SetLimit(int index, double v);
  void SetMin(double v) { SetLimit(0, v); }
  void SetMax(double v) { SetLimit(1, v); }
  bool Limited() const { return min_ != max_; }

  double Value() const;
  // The general number form (15 significant digits).
  void SetValue(double v);

  // The next nice number up (down), held within the limits.
  void UpClick() override;
  void DownClick() override;

protected:
  void focusOutEvent(QFocusEvent* event) override;

private:
  double min_ = 0, max_ = 0;
  mutable double last_ = 0;
};

}  // namespace tessavo
