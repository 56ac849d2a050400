// "Points and classes selection": marks and styles rows of the current
// table (their point marks), chosen by up to two field conditions, at random
// by percentage, or by their present fill colour; "Auto" gives every
// distinct value of a field its own spectrum colour. After each command the
// table window, the map's record layer and the view are refreshed and a
// notice tells how many records were marked.
//
// Created at start-up, shown and hidden by the main window's "Object
// selection" button; stays on top. The computing is core's
// (TEDataSet::FindRows, core/model/marking.h). Main thread only.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "core/model/context.h"
#include "core/model/marking.h"
#include "core/scene/wincolor.h"

namespace Ui {
class fmSelectData;
}

namespace tessavo {

class TfmSelectData : public QDialog {
  Q_OBJECT
public:
  explicit TfmSelectData(QWidget* parent = nullptr);
  ~TfmSelectData() override;

  Ui::fmSelectData& Form() { return *ui_; }

  // The marking settings, as the table window marks rows with them (the
  // window installs them as the mark style source while it lives): fill and
  // border swatches, shape (KeepShape for "nc") and size, the two "not"
  // boxes and the time-series box.
  TMarkStyle MarkStyle() const;
  TColor FillColor() const { return fill_; }
  TColor BorderColor() const { return border_; }
  void SetFillColor(TColor color);
  void SetBorderColor(TColor color);
  // The colour list of "Selection by color" (fill and border per item).
  const std::vector<TColorClass>& ColorList() const { return colors_; }
  // The two flags set by the notice's answers: "Do not show notification"
  // until the window is shown again, "Stop" until the next "Auto" starts.
  bool NoticeOff() const { return noticeOff_; }
  bool Stopped() const { return stopped_; }

  // When the current table is another than the one the field lists were
  // filled from (a project made new or opened, another table chosen), the
  // lists are filled from the current table (empty without one), the value
  // and percent boxes and the colour list are emptied and "Auto" waits for a
  // field. The main window calls it whenever the current objects may have
  // changed; the commands call it first.
  void SyncTable();

  // Handlers.
  void FormShow();
  void RadioButton1Click();
  void RadioButton2Click();
  void RadioButton3Click();
  void cbsFieldAttr1Change();
  void cbsFieldAttr2Change();
  void SetValue1();
  void SetValue2();
  void cbV1Change();
  void cbV2Change();
  void Include();
  void Exclude();
  void sbAutoClick();
  void Button3Click();      // fill swatch
  void SpeedButton5Click(); // border swatch
  void cbFillColorClick();
  void cbBrdColorClick();
  void btClose();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;  // FormClose

private:
  void EnableModes();
  // The colour classes of the current table's rows, item Item chosen (the
  // last when fewer are left, none for -1).
  void RebuildColorList(int item);
  // The rows the two conditions of the window select.
  TArray1I ConditionRows(const TEDataSet& table) const;
  void ShowShapes();
  void Refresh();
  void Notify(int count);
  void SetValue(int term);
  void PercentFillIn(int term);
  // Fills the field lists from CurTable, none chosen, and disables "Auto";
  // with DropValues also empties the value and percent boxes and the colour
  // list.
  void FillFields(bool dropValues);

  std::unique_ptr<Ui::fmSelectData> ui_;
  TColor fill_ = clNavy;
  TColor border_ = clNavy;
  std::vector<TColorClass> colors_;
  bool noticeOff_ = false;
  bool stopped_ = false;
  bool placed_ = false;
  TObjectRef<TEDataSet> table_;  // the table the field and value lists came from
};

}  // namespace tessavo
