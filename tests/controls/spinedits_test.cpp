// The spin edits: stepping by buttons and arrow keys, the range applied when
// the box is left, the key filter, read-only and editor-disabled boxes, and
// the nice-number boxes with their limits.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>
#include <functional>

#include "controls/espinedit.h"
#include "controls/kvedits.h"

using namespace tessavo;

// Every test builds its boxes as children of a new host window made in init and deleted in
// cleanup, so any box a test does not delete goes with the host.
class SpinEditsTest : public QObject {
  Q_OBJECT

  QWidget* host_ = nullptr;

  // Puts the box in the host's corner at a fixed 90 x 24 size and shows it, so the button geometry
  // and key events act on a visible widget.
  template <class Box>
  Box* Make() {
    auto* box = new Box(host_);
    box->move(0, 0);
    box->resize(90, 24);
    box->show();
    return box;
  }

  // The box is left. The event is sent directly: GUI tests share one
  // display, and the window of this one need not be the active window.
  static void Leave(QWidget* box) {
    // sendEvent delivers the event at once, so the range or restore on leaving is applied before
    // the caller's next check.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(box, &out);
  }

private slots:
  void init() {
    host_ = new QWidget;
    host_->resize(200, 100);
    host_->show();
    QVERIFY(QTest::qWaitForWindowExposed(host_));
    // The test asks for activation but never relies on it; Leave sends focus-out directly for that
    // reason.
    host_->activateWindow();
  }
  void cleanup() { delete host_; }

  // Each row gives the bounds, the increment, the start text, one action and the expected text.
  // Equal bounds (0, 0) mean no range, so -3 steps down to -4. At 50 with max 50, up stays 50. The
  // expected texts also pin the display: 0.1 + 0.2 must show as 0.3, 1e7 + 0.5 as 10000000.5, and
  // 1e-7 as "1E-7".
  void spinEditSteps() {
    const struct {
      double min, max, increment;
      const char* text;
      std::function<void(TESpinEdit*)> act;
      const char* after;
    } cases[] = {
        {1, 50, 1, "50", [](TESpinEdit* e) { e->UpClick(); }, "50"},
        {1, 50, 1, "50", [](TESpinEdit* e) { e->DownClick(); }, "49"},
        {0, 0, 1, "-3", [](TESpinEdit* e) { e->DownClick(); }, "-4"},
        {0, 0, 0.2, "0.1", [](TESpinEdit* e) { e->UpClick(); }, "0.3"},
        {0, 0, 1, "2", [](TESpinEdit* e) { QTest::keyClick(e, Qt::Key_Up); }, "3"},
        {0, 0, 1, "2", [](TESpinEdit* e) { QTest::keyClick(e, Qt::Key_Down); }, "1"},
        {0, 0, 1, "2", [](TESpinEdit* e) { e->UpButton()->click(); }, "3"},
        {0, 0, 1, "2", [](TESpinEdit* e) { e->DownButton()->click(); }, "1"},
        {0, 0, 0.5, "1e7", [](TESpinEdit* e) { e->UpClick(); }, "10000000.5"},
        {0, 0, 1e-7, "0", [](TESpinEdit* e) { e->UpClick(); }, "1E-7"},
    };
    // A new box per case, deleted afterwards, so no bound or value leaks into the next row.
    for (const auto& c : cases) {
      auto* e = Make<TESpinEdit>();
      e->SetMinValue(c.min);
      e->SetMaxValue(c.max);
      e->SetIncrement(c.increment);
      e->setText(c.text);
      c.act(e);
      QCOMPARE(e->text(), QString(c.after));
      delete e;
    }
  }

  // Defaults: text 0, increment 1, editor on, 400 ms repeat delay and 100 ms repeat interval, and
  // a 15-pixel up button that lies inside the box's right edge.
  void spinEditDefaultsAndButtons() {
    auto* e = Make<TESpinEdit>();
    QCOMPARE(e->text(), QString("0"));
    QCOMPARE(e->Increment(), 1.0);
    QVERIFY(e->EditorEnabled());
    QCOMPARE(e->UpButton()->autoRepeatDelay(), 400);
    QCOMPARE(e->UpButton()->autoRepeatInterval(), 100);
    QCOMPARE(e->UpButton()->width(), 15);
    QVERIFY(e->UpButton()->geometry().right() < e->width());
  }

  // The bounds apply only when the box is left: while typing, Value reads 70, and leaving clamps
  // the text to 50.
  void spinEditRangeOnLeaving() {
    auto* e = Make<TESpinEdit>();
    e->SetMinValue(1);
    e->SetMaxValue(50);
    e->setText("70");
    QCOMPARE(e->Value(), 70.0);  // not held while typing
    Leave(e);
    QCOMPARE(e->text(), QString("50"));
    // No range when the bounds are equal.
    auto* free = Make<TESpinEdit>();
    free->setText("-3");
    Leave(free);
    QCOMPARE(free->text(), QString("-3"));
  }

  void spinEditRestoresItsLastValue() {
    auto* e = Make<TESpinEdit>();
    e->SetMinValue(2);
    e->SetMaxValue(9);
    e->SetValue(5);
    e->setText("abc");
    QCOMPARE(e->Value(), 2.0);  // no number reads as the lower bound
    // Leaving does not write the lower bound. It restores the last value set, 5, and an empty text
    // does the same.
    Leave(e);
    QCOMPARE(e->text(), QString("5"));
    e->setText("");
    Leave(e);
    QCOMPARE(e->text(), QString("5"));
  }

  // Of "1e 2.5-+x" only digits, the point and the signs get through; e, space and x are dropped.
  // Return is filtered without changing the text, and Backspace works.
  void spinEditKeyFilter() {
    auto* e = Make<TESpinEdit>();
    e->setFocus();
    e->clear();
    QTest::keyClicks(e, "1e 2.5-+x");
    QCOMPARE(e->text(), QString("12.5-+"));
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(e->text(), QString("12.5-+"));
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(e->text(), QString("12.5-"));
    // Backspace (8) and digits pass, but 13, space and comma do not.
    QVERIFY(e->IsValidChar(QChar(8)) && !e->IsValidChar(QChar(13)) && e->IsValidChar(QChar('7')));
    QVERIFY(!e->IsValidChar(QChar(' ')) && !e->IsValidChar(QChar(',')));
  }

  // With the editor off, typing 7, Backspace and pasting 99 all leave 4. The Up key and the up
  // button still step, giving 6. Tab (9) still passes IsValidChar, while 8 and '1' do not.
  void spinEditWithEditorDisabled() {
    auto* e = Make<TESpinEdit>();
    e->SetEditorEnabled(false);
    e->setText("4");
    e->setFocus();
    // The cursor goes to the end, so a Backspace that got through would delete the 4.
    e->end(false);
    QTest::keyClicks(e, "7");
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(e->text(), QString("4"));
    QApplication::clipboard()->setText("99");
    QTest::keySequence(e, QKeySequence::Paste);
    QCOMPARE(e->text(), QString("4"));
    QTest::keyClick(e, Qt::Key_Up);
    e->UpButton()->click();
    QCOMPARE(e->text(), QString("6"));
    QVERIFY(!e->IsValidChar(QChar(8)) && !e->IsValidChar(QChar('1')) && e->IsValidChar(QChar(9)));
  }

  // A read-only box blocks both UpClick and the down button.
  void readOnlySpinEditDoesNotStep() {
    auto* e = Make<TESpinEdit>();
    e->setText("4");
    e->setReadOnly(true);
    e->UpClick();
    e->DownButton()->click();
    QCOMPARE(e->text(), QString("4"));
  }

  // Integer box cases: up at the maximum 10 stays 10, down at the minimum 1 stays 1, and with no
  // range 0 goes down to -1 and 7 up to 8.
  void integerBoxSteps() {
    const struct {
      int min, max, start;
      bool up;
      int after;
    } cases[] = {{1, 10, 10, true, 10}, {1, 10, 1, false, 1}, {0, 0, 0, false, -1},
                 {1, 10, 4, true, 5},   {0, 0, 7, true, 8}};
    for (const auto& c : cases) {
      auto* e = Make<TKvSpinEdit>();
      e->SetValue(c.start);
      if (c.min != c.max) {  // setting a bound moves a value beyond it
        e->SetMin(c.min);
        e->SetMax(c.max);
      }
      c.up ? e->UpClick() : e->DownClick();
      QCOMPARE(e->Value(), c.after);
      delete e;
    }
    // The integer box's buttons are 16 pixels wide, against 15 for TESpinEdit.
    auto* e = Make<TKvSpinEdit>();
    QCOMPARE(e->UpButton()->width(), 16);
    e->SetValue(3);
    // SetMin(5) on the value 3 moves the text up to 5.
    e->SetMin(5);
    QCOMPARE(e->text(), QString("5"));
    e->SetValue(3);
    // SetMax(2) below the minimum still pulls 3 down to 2, while Min stays 5 and Limited is true.
    e->SetMax(2);
    QCOMPARE(e->text(), QString("2"));
    QCOMPARE(e->Min(), 5);
    QVERIFY(e->Limited());
  }

  // Unlike TESpinEdit, bad or empty text keeps the last parsed value (7) rather than a bound, and
  // leaving writes it back.
  void integerBoxKeepsItsLastGoodValue() {
    auto* e = Make<TKvSpinEdit>();
    e->setText("7");
    QCOMPARE(e->Value(), 7);
    e->setText("abc");
    QCOMPARE(e->Value(), 7);
    e->setText("");
    QCOMPARE(e->Value(), 7);
    Leave(e);
    QCOMPARE(e->text(), QString("7"));
    // No key filter.
    e->setFocus();
    e->clear();
    // With no key filter, letters and spaces stay in the text.
    QTest::keyClicks(e, "a b");
    QCOMPARE(e->text(), QString("a b"));
  }

  // Steps follow 1 and 5 times powers of ten: up from 0.1 gives 0.5, 1, 5, 10, 50, 100. Down runs
  // the same values back and goes past 0.1 to 0.05.
  void floatBoxStepsAlongNiceNumbers() {
    auto* e = Make<TKvSpinFloatEdit>();
    e->SetValue(0.1);
    QStringList up;
    for (int i = 0; i < 6; ++i) {
      e->UpClick();
      up << e->text();
    }
    QCOMPARE(up, (QStringList{"0.5", "1", "5", "10", "50", "100"}));
    QStringList down;
    for (int i = 0; i < 7; ++i) {
      e->DownButton()->click();
      down << e->text();
    }
    QCOMPARE(down, (QStringList{"50", "10", "5", "1", "0.5", "0.1", "0.05"}));

    // Limited to 20 at most: up from 10 gives 20, not 50.
    e->SetValue(10);
    // The next nice number above 10 is 50; the maximum 20 caps the step at 20.
    e->SetMax(20);
    e->UpClick();
    QCOMPARE(e->text(), QString("20"));

    // 0 and negative values step on the mirrored scale.
    auto* z = Make<TKvSpinFloatEdit>();
    // From 0, up gives 1 and down gives -1. Further down from -1 gives -5, so negatives grow in
    // size along the same 1-5 scale.
    z->SetValue(0);
    z->UpClick();
    QCOMPARE(z->text(), QString("1"));
    z->SetValue(0);
    z->DownClick();
    QCOMPARE(z->text(), QString("-1"));
    z->DownClick();
    QCOMPARE(z->text(), QString("-5"));
    // Bad text on leaving restores the last value, -5.
    z->setText("abc");
    Leave(z);
    QCOMPARE(z->text(), QString("-5"));
  }
};

// QTEST_MAIN supplies a main that builds a QApplication, which these widget tests need.
QTEST_MAIN(SpinEditsTest)
#include "spinedits_test.moc"
