// The program's spin edits: one-line number boxes with an up/down button pair
// at the right edge.
//
// TSpinLineEdit is their common part: the button pair (auto-repeating: the
// first repeat after 400 ms, then every 100 ms), its place at the right edge
// with the text kept clear of it, and the step handlers that the boxes define.
//
// TESpinEdit holds a floating-point value in its text: the buttons and the
// arrow keys step it by Increment, typing is limited to the characters of a
// number, the range MinValue..MaxValue (used only when the two differ) is
// applied when the box is left, and a box left empty or holding no number
// shows its last value again. Refused keys and steps of a read-only box beep.
//
// The value lives in the text; textChanged is the box's change signal.
// User-interface thread only.
#pragma once

#include <QLineEdit>

class QToolButton;

namespace tessavo {

class TSpinLineEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TSpinLineEdit(QWidget* parent = nullptr, int buttonWidth = 15);

  // The up and down halves of the button pair.
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

  virtual void UpClick() = 0;
  virtual void DownClick() = 0;

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  QToolButton* up_;
  QToolButton* down_;
};

class TESpinEdit : public TSpinLineEdit {
  Q_OBJECT
  Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
  Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
  Q_PROPERTY(double Increment READ Increment WRITE SetIncrement)
  Q_PROPERTY(bool EditorEnabled READ EditorEnabled WRITE SetEditorEnabled)
  Q_PROPERTY(double Value READ Value WRITE SetValue USER true)
public:
  explicit TESpinEdit(QWidget* parent = nullptr);

  double MinValue() const { return min_; }
  void SetMinValue(double v) { min_ = v; }
  double MaxValue() const { return max_; }
  void SetMaxValue(double v) { max_ = v; }
  double Increment() const { return increment_; }
  void SetIncrement(double v) { increment_ = v; }
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool on);

  // The text as a number; MinValue when it is none.
  double Value() const;
  // Shows CheckValue(v) in the general number form (15 significant digits).
  void SetValue(double v);
  // v held within MinValue..MaxValue when the two differ, else v.
  double CheckValue(double v) const;
  // What leaving the box does: a text that is no number shows the last value
  // again, a value outside the range is brought within it.
  void ApplyRange();

  // Value + Increment (Value - Increment); a read-only box only beeps.
  void UpClick() override;
  void DownClick() override;

  // Digits, "+", "-", the decimal point and control characters other than
  // Enter; with EditorEnabled off only control characters other than Enter
  // and Backspace.
  bool IsValidChar(QChar key) const;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  void RememberValue();

  double min_ = 0;
  double max_ = 0;
  double increment_ = 1.0;
  bool editorEnabled_ = true;
  double last_ = 0;  // the last value the text held
};

}  // namespace tessavo
