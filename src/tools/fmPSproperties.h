// "Specify PS import properties": the options of the PostScript plot of the
// map window ("MakePSPlot..."), shown modally before the file is chosen.
// Colours or symbols: with "Use symbols instead of colors" every record is
// printed as the symbol text of its fill colour, chosen per colour in the
// swatch list, in its colour or in black, at the font scale in inches.
#pragma once

#include <QDialog>
#include <memory>

#include "core/comtypes.h"
#include "core/export/psplot.h"

namespace Ui {
class fmPSproperties;
}

namespace tessavo {

class TEDataSet;

class TfmPSproperties : public QDialog {
  Q_OBJECT
public:
  explicit TfmPSproperties(QWidget* parent = nullptr);  // FormCreate
  ~TfmPSproperties() override;                          // FormDestroy

  Ui::fmPSproperties& Form() { return *ui_; }
  // The settings the plot is written with.
  TPSOptions Options() const;

  // Handlers.
  void FormShow();
  void cbColorChange();
  void edSymbolChange();
  void cbSymbolClick();

  // The distinct fill colours and the symbol list (see RefillPSColors).
  const TArray1I& Colors() const { return Colors_; }
  const TArray1S& Symbols() const { return Symbols_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  std::unique_ptr<Ui::fmPSproperties> ui_;
  TArray1I Colors_;
  TArray1S Symbols_;
};

// The table whose rows the map's records take their marks and texts from:
// the current data set's own table, else the current table.
TEDataSet* RecordTable();

}  // namespace tessavo
