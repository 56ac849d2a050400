// The statistics window driven as the user does: every page computed for a
// small table with gaps and three classes (numbers checked against values
// computed offline with numpy and scipy, see
// tests/core/reference/datastat_reference.py), "Compare" writing "dist",
// "Select on map" on histogram and distance bars, the "In Excel" copies,
// results dropped when another data set becomes current, and a picture of
// every page.
#include <QApplication>
#include <cmath>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "../core/datastat_data.h"
#include "../core/tablefixture.h"
#include "../workspace/confirmingprompt.h"
#include "../workspace/modalcheck.h"
#include "../workspace/irisroad.h"
#include "../workspace/recordingopener.h"
#include "../workspace/scripteddialogs.h"
#include "controls/etreeview.h"
#include "core/maps/calcthread.h"
#include "core/grids/grids.h"
#include "core/model/map.h"
#include "controls/espinedit.h"
#include "core/numtext.h"
#include "core/io/textio.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/project.h"
#include "core/numerics/vectors.h"
#include "core/scene/scene.h"
#include "core/analysis/datastat.h"
#include "tools/fmDataStat.h"
#include "ui_fmDataStat.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/fmMainCompCalc.h"
#include "workspace/frmMainWnd.h"
#include "workspace/qtcolor.h"
#include "workspace/selectionstyle.h"
#include "workspace/xlappl.h"

using namespace tessavo;

namespace {

const TArray2D& kX = testing::StatValues();
const auto& kColours = testing::kStatClassColours;

QString Cell(QTableView* view, int row, int col) {
  return view->model()->data(view->model()->index(row, col), Qt::DisplayRole).toString();
}

QColor Ink(QTableView* view, int row, int col) {
  return view->model()->data(view->model()->index(row, col), Qt::ForegroundRole).value<QColor>();
}

// Heights of every bar set of the chart's one bar series.
std::vector<std::vector<double>> Bars(QChart* chart) {
  std::vector<std::vector<double>> out;
  for (QAbstractSeries* s : chart->series())
    if (auto* bars = qobject_cast<QBarSeries*>(s))
      for (QBarSet* set : bars->barSets()) {
        std::vector<double> h;
        for (int i = 0; i < set->count(); ++i) h.push_back(set->at(i));
        out.push_back(h);
      }
  return out;
}

// The cells of the grid whose text is wider than its column.
QStringList CutCells(QTableView* view) {
  QStringList cut;
  const QFontMetrics fm(view->font());
  for (int r = 0; r < view->model()->rowCount(); ++r)
    for (int c = 0; c < view->model()->columnCount(); ++c) {
      const QString text = Cell(view, r, c);
      if (fm.horizontalAdvance(text) + 4 > view->columnWidth(c)) cut << QStringLiteral("%1,%2 \"%3\"").arg(r).arg(c).arg(text);
    }
  return cut;
}

}  // namespace

class DataStatTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TfrmMainWnd> w_;
  Ui::fmDataStat* f_ = nullptr;
  testing::ConfirmingPrompt prompt_;
  QStringList opened_;
  QStringList errors_;
  QTemporaryDir dir_;
  QString oldDir_;

  // Script "S" with table "t" (fields a..d float, name string; an empty
  // cell per gap; fill colours by class r mod 3) and data set "D" of all
  // rows and fields a..d (no normalisation), current.
  TData& MakeProject(const TArray2D& values = kX, const char* dataName = "D") {
    if (Project == nullptr || Project->ScriptCount() == 0) {
      w_->Add(0);
      Project->AddScript("S");
    }
    TScript& s = *Project->Scripts[0];
    TArray2S cells;
    for (std::size_t r = 0; r < values.size(); ++r) {
      TArray1S row;
      for (double v : values[r]) row.push_back(IsMissing(v) ? std::string() : FormatGeneral(v));
      row.push_back("r" + std::to_string(r));
      cells.push_back(row);
    }
    auto t = tessavo::MakeTable({"a", "b", "c", "d", "name"}, cells);
    t->FieldTypes.back() = ftString;
    for (std::size_t r = 0; r < values.size(); ++r) t->Marks[r][TPointMark::FillColor] = kColours[r % 3];
    s.AddTable(std::move(t));
    const int ti = s.TableCount() - 1;
    s.CurrentTable = ti;
    TData& d = s.AddData(dataName);
    d.Table = s.Tables[static_cast<std::size_t>(ti)].get();
    d.Dimension = 4;
    d.RecordCount = static_cast<int>(values.size());
    d.Values = values;
    d.FieldNames = {"a", "b", "c", "d"};
    for (std::size_t r = 0; r < values.size(); ++r) d.RecordRows.push_back(static_cast<int>(r));
    d.LogFlags = d.HypTanFlags = d.UnitIntFlags = d.SigFlags = TArray1B(4, 0);
    d.NormStatLow.assign(4, TArray1D(4, 0.0));
    d.NormStatHigh.assign(4, TArray1D(4, 0.0));
    Project->CurrentScript = 0;
    s.CurrentData = s.DataCount() - 1;
    w_->BuildObjectTree();
    GetCurrentObjects();
    if (CurDataset != &d) qFatal("the data set is not current");
    return d;
  }

  void Page(int index) { f_->PageControl->setCurrentIndex(index); }
  void Calculate() { f_->btCalculate->click(); }
  void Shot(const QString& name) {
    QApplication::processEvents();
    const QString path = QString::fromUtf8(qgetenv("TESSAVO_SHOTS"));
    if (!path.isEmpty()) fmDataStat->grab().save(path + "/" + name + ".png");
  }

  // A second table "u" (fields p, q) with a data set "U" of both, current.
  void MakeOtherTable() {
    TScript& s = *Project->Scripts[0];
    s.AddTable(tessavo::MakeTable({"p", "q"}, {{"1", "2"}, {"2", "1"}, {"4", "3"}, {"3", "5"}}));
    s.Tables.back()->Name = "u";
    const int ti = s.TableCount() - 1;
    s.CurrentTable = ti;
    for (std::size_t f = 0; f < s.UseFlags[static_cast<std::size_t>(ti)].size(); ++f)
      s.UseFlags[static_cast<std::size_t>(ti)][f] = 1;
    TData& d = s.AddData("U");
    if (!d.BuildFromTable()) qFatal("no data set");
    s.CurrentData = s.DataCount() - 1;
    w_->BuildObjectTree();
    w_->TDMClick(2, s.CurrentData);
    QApplication::processEvents();
    GetCurrentObjects();
    if (CurDataset != &d || CurTable != s.Tables.back().get()) qFatal("the other table is not current");
  }

private slots:
  void initTestCase() {
    oldDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
  }
  void cleanupTestCase() { QDir::setCurrent(oldDir_); }

  void init() {
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    f_ = &fmDataStat->Form();
    SetComponentPrompt(&prompt_);
    opened_.clear();
    errors_.clear();
    SetDocumentOpener(std::make_unique<testing::RecordingOpener>(&opened_));
    SetCommandErrorHandler([this](const QString& m) { errors_ << m; });
  }
  void cleanup() {
    w_.reset();
    SetComponentPrompt(nullptr);
    SetDocumentOpener(nullptr);
  }

  void layoutAndCommon() {
    MakeProject();
    fmDataStat->show();
    QCOMPARE(fmDataStat->windowTitle(), QString("Calc Statistics"));
    QVERIFY(fmDataStat->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(f_->PageControl->tabPosition(), QTabWidget::South);
    QStringList pages;
    for (int i = 0; i < f_->PageControl->count(); ++i) pages << f_->PageControl->tabText(i);
    QCOMPARE(pages, (QStringList{"Common", "Distances", "Correlations", "PCA", "Histograms", "Objects", "t-test"}));
    QCOMPARE(f_->cbDistType->currentText(), QString("Euclidean"));
    QCOMPARE(f_->cbSecondDistType->currentText(), QString("Euclidean"));
    QVERIFY(!f_->sbDistForObj->isVisible());
    // Before a calculation: headers, numbers and names.
    QCOMPARE(Cell(f_->Grid1, 0, 5), QString("Stand.dev."));
    QCOMPARE(Cell(f_->Grid1, 3, 1), QString("b"));
    QCOMPARE(Cell(f_->Grid1, 3, 2), QString());
    Calculate();
    // Min of a: -1.3 in table row 3; b has 10 values; spread over the present values.
    QCOMPARE(Cell(f_->Grid1, 2, 2), QString(" -1.300000(#3)"));
    QCOMPARE(Cell(f_->Grid1, 2, 4), QString("  0.479091(#5)"));
    QCOMPARE(Cell(f_->Grid1, 3, 5), QString("  0.937817(6)"));
    QCOMPARE(Cell(f_->Grid1, 3, 9), QString("10"));
    QCOMPARE(Cell(f_->Grid1, 1, 5), QString("  2.009875(8)"));
    QCOMPARE(Cell(f_->Grid1, 1, 4), QString("#5"));
    QCOMPARE(Cell(f_->Grid1, 5, 6), QString("2.79166667"));
    QVERIFY(errors_.isEmpty());
    Shot("common");
  }

  void distancesAndCompare() {
    MakeProject();
    fmDataStat->show();
    Page(1);
    QVERIFY(f_->sbDistForObj->isVisible());
    Calculate();
    QCOMPARE(f_->Grid2->model()->rowCount(), 13);
    QCOMPARE(Cell(f_->Grid2, 0, 1), QString("0"));
    QCOMPARE(Cell(f_->Grid2, 2, 1), QString("2.777211"));  // scipy pdist 2.7772108310317387
    QCOMPARE(Cell(f_->Grid2, 1, 2), QString());
    f_->cbDistType->setCurrentIndex(1);
    Calculate();
    QCOMPARE(Cell(f_->Grid2, 2, 1), QString("5.330000"));
    Shot("distances");
    // Compare: L1 against Euclidean, the file "dist" in the current directory.
    f_->cbSecondDistType->setCurrentIndex(0);
    f_->Button2->click();
    QCOMPARE(f_->Label6->text(), QString("Corr.coeff = 0.977"));
    const TArray1S lines = SplitLines(ReadFileBytes((dir_.path() + "/dist").toStdString()));
    QCOMPARE(lines.size(), std::size_t{66});
    QCOMPARE(QString::fromStdString(lines[0]), QString(" 5.33000000000000E+0000  2.77721083103174E+0000"));
    // A typed type that is neither item: said in the status bar, nothing written.
    f_->cbDistType->setEditText("L2");
    f_->Button2->click();
    QCOMPARE(errors_.size(), 1);
  }

  void correlationsAndColours() {
    MakeProject();
    fmDataStat->show();
    Page(2);
    Calculate();
    QCOMPARE(Cell(f_->Grid3, 0, 1), QString("a"));
    // numpy.corrcoef on the eight records without a gap
    QCOMPARE(Cell(f_->Grid3, 1, 2), QString("-0.780967"));
    QCOMPARE(Cell(f_->Grid3, 1, 4), QString("0.923145"));
    QCOMPARE(Cell(f_->Grid3, 3, 4), QString("0.729386"));
    QCOMPARE(Cell(f_->Grid3, 2, 1), QString());
    QCOMPARE(Ink(f_->Grid3, 1, 4), QColor(255, 0, 0));  // |r| > 0.8
    QCOMPARE(Ink(f_->Grid3, 1, 3), QColor(0, 128, 0));  // 0.570
    QCOMPARE(Ink(f_->Grid3, 3, 4), QColor(0, 0, 255));  // 0.729
    // The window says which records were used.
    QCOMPARE(f_->lbCorrRecords->text(), QString("8 of 12 records used: the others have a gap"));
    QVERIFY(f_->lbCorrRecords->isVisible());
    Shot("correlations");
    // Without gaps it says nothing.
    TArray2D whole;
    for (const TArray1D& row : kX)
      if (std::none_of(row.begin(), row.end(), [](double v) { return IsMissing(v); })) whole.push_back(row);
    MakeProject(whole, "W");
    w_->TDMClick(2, 1);
    QApplication::processEvents();
    QCOMPARE(f_->lbCorrRecords->text(), QString());
    Calculate();
    QCOMPARE(Cell(f_->Grid3, 1, 2), QString("-0.780967"));
    QCOMPARE(f_->lbCorrRecords->text(), QString());
  }

  void componentsWithGaps() {
    MakeProject();
    fmDataStat->show();
    Page(3);
    // "TS analysis" shows the time-series window modally.
    QString shown;
    QTimer::singleShot(0, this, [&shown] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        shown = modal->objectName();
        modal->close();
      }
    });
    f_->Button1->click();
    QCOMPARE(shown, QString("fmTimeSerAnalysis"));
    NumericAccuracy = 0.1;  // the page computes at full accuracy whatever this says
    Calculate();
    QCOMPARE(NumericAccuracy, 0.1);
    NumericAccuracy = 1e-5;
    QVERIFY(fmDataStat->windowTitle().startsWith("Calculation took"));
    QCOMPARE(f_->Grid4->model()->columnCount(), 7);
    QCOMPARE(Cell(f_->Grid4, 1, 2), QString("Dispers"));
    QStringList first;
    for (int r = 0; r < 3; ++r) first << Cell(f_->Grid4, r, 3);
    QVERIFY(Cell(f_->Grid4, 1, 3) != QString("0.000000"));
    // Again: the same texts.
    Calculate();
    QStringList again;
    for (int r = 0; r < 3; ++r) again << Cell(f_->Grid4, r, 3);
    QCOMPARE(again, first);
    Shot("pca");
  }

  void histogramsAndSelectOnMap() {
    TData& d = MakeProject();
    fmDataStat->show();
    Page(4);
    QCOMPARE(f_->cbFields->count(), 5);
    f_->seInt->SetValue(4);
    QApplication::processEvents();
    // Per class, field a: numpy.histogram of each class's present values.
    QCOMPARE(Bars(fmDataStat->HistogramChart()),
             (std::vector<std::vector<double>>{{1, 1, 0, 2}, {0, 1, 3, 0}, {1, 1, 1, 0}}));
    Shot("histograms");
    // "Select on map" on bar 2 of class 1 (green): its three records.
    fmDataStat->HistogramBarClick(1, 2, Qt::LeftButton);
    QVERIFY(!fmDataStat->PopupMenu1()->isVisible());
    fmDataStat->HistogramBarClick(1, 2, Qt::RightButton);
    fmDataStat->PopupMenu1()->close();
    fmDataStat->N1Click();
    QCOMPARE(d.SelRecords, (TArray1I{1, 4, 10}));
    for (std::int32_t c : d.SelColors) QCOMPARE(c, CurrentPickStyle().Color);
    // "Unified": one blue series; its last bar takes the maximum 2.2 (record 3).
    d.ClearSelection();
    f_->cbUnif->click();
    QCOMPARE(Bars(fmDataStat->HistogramChart()), (std::vector<std::vector<double>>{{2, 3, 4, 2}}));
    fmDataStat->HistogramBarClick(0, 3, Qt::RightButton);
    fmDataStat->PopupMenu1()->close();
    fmDataStat->N1Click();
    QCOMPARE(d.SelRecords, (TArray1I{3, 6}));
    f_->cbXS->click();
    Shot("histograms-unified");
    // "In Excel": the bar centres and counts.
    f_->btToExel->click();
    QCOMPARE(opened_.size(), 1);
    const TSheetCells& sheet = fmDataStat->Spreadsheet()->Cells();
    QCOMPARE(QString::fromStdString(std::string(sheet.Get(1, 1))), QString("-0.8625"));
    QCOMPARE(QString::fromStdString(std::string(sheet.Get(3, 2))), QString("4"));
    // A string field leaves the chart as it was.
    f_->cbFields->setCurrentIndex(4);
    emit f_->cbFields->activated(4);
    QCOMPARE(Bars(fmDataStat->HistogramChart()).size(), std::size_t{1});
    QCOMPARE(fmDataStat->HistogramChart()->axes().size(), 2);
    QVERIFY(errors_.isEmpty());
  }

  void objectsAndDistanceBars() {
    TData& d = MakeProject();
    CurTable->Marks[4][TPointMark::FillColor] = 0x00FFFF;  // a yellow row among red, green and blue
    CurTable->Marks[7][TPointMark::FillColor] = 0x800000;  // and one of the default dark blue
    fmDataStat->show();
    Page(5);
    QCOMPARE(f_->TableGrid->model()->rowCount(), 13);
    QCOMPARE(Cell(f_->TableGrid, 0, 1), QString("Mark"));
    QCOMPARE(Cell(f_->TableGrid, 3, 1), QString("-1.3"));
    // Every row number is painted on its mark's colour and written in black
    // or white, whichever reads on it (4.5 : 1 at least).
    {
      QAbstractItemModel* m = f_->TableGrid->model();
      auto luminance = [](const QColor& c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
      };
      for (int r = 1; r <= 12; ++r) {
        const QVariant ground = m->data(m->index(r, 0), Qt::BackgroundRole);
        QCOMPARE(ground.value<QColor>(), ToQColor(static_cast<TColor>(CurTable->Marks[static_cast<std::size_t>(r - 1)][TPointMark::FillColor])));
        const QVariant ink = m->data(m->index(r, 0), Qt::ForegroundRole);
        const QColor text = ink.isValid() ? ink.value<QColor>() : f_->TableGrid->palette().color(QPalette::Text);
        const double a = luminance(text), b = luminance(ground.value<QColor>());
        QVERIFY2((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 4.5, qPrintable(QStringLiteral("row %1").arg(r)));
      }
      // The field's values in the grid's own colours.
      QVERIFY(!m->data(m->index(1, 1), Qt::ForegroundRole).isValid());
    }
    f_->seInt->SetValue(4);
    fmDataStat->TableGridClick(3);  // table row 2: b is empty
    QCOMPARE(Cell(f_->VerGrid, 1, 0), QString("b"));
    QCOMPARE(Cell(f_->VerGrid, 1, 1), QString("    -1"));
    QCOMPARE(fmDataStat->DistanceChart()->title(), QString("Distance diagramm"));
    double total = 0;
    for (const auto& s : Bars(fmDataStat->DistanceChart()))
      for (double h : s) total += h;
    QCOMPARE(total, 12.0);
    Shot("objects");
    // "Select on map" on a distance bar takes every record of that bin.
    const TBarChart& bars = fmDataStat->DistanceDiagram();
    fmDataStat->DiagramBarClick(0, 0, Qt::RightButton);
    fmDataStat->PopupMenu2()->close();
    fmDataStat->N2Click();
    double height = 0;
    for (const auto& s : bars.Heights) height += s[0];
    QCOMPARE(static_cast<double>(d.SelRecords.size()), height);
    QVERIFY(std::find(d.SelRecords.begin(), d.SelRecords.end(), 2) != d.SelRecords.end());
    Page(6);
    QCOMPARE(f_->cbFieldAgain->count(), 5);
    Calculate();
    QCOMPARE(f_->Grid5->model()->rowCount(), 0);
    Shot("ttest");
    // Closing empties the lists to their headers.
    fmDataStat->close();
    QCOMPARE(f_->TableGrid->model()->rowCount(), 1);
    QVERIFY(!w_->Form().tbbTableStatistic->isChecked());
  }

  // A data set whose fields a and d are normalised ((x - 1) / 2 and
  // (x - 3) / 0.5), with weights that are not all equal, two spheres and a
  // selection made before "Select on map": the real values go back through
  // the normalisation, the spheres are measured in the data set's space,
  // the components are weighted and the selection only grows.
  void normalisedWeightedDataAndSelection() {
    TData& d = MakeProject();
    d.SigFlags = {1, 0, 0, 1};
    d.NormStatHigh[1] = {1, 0, 0, 3};
    d.NormStatLow[1] = {2, 1, 1, 0.5};
    for (std::size_t r = 0; r < kX.size(); ++r) d.Weights.push_back(1 + static_cast<double>(r % 4));
    d.Objects.push_back(std::make_unique<TAddObjectSphere>("p", TArray1D{1, 0, 0, 3}, 0.5, 0));
    d.Objects.push_back(std::make_unique<TAddObjectSphere>("q", TArray1D{5, 0, 0, 4.5}, 0, 0));
    fmDataStat->show();
    // "Real mean", "Real min", "Real max" of a: 2 x + 1 of 0.4790909, -1.3, 2.2.
    Calculate();
    QCOMPARE(Cell(f_->Grid1, 2, 6), QString("1.95818182"));
    QCOMPARE(Cell(f_->Grid1, 2, 7), QString(" -1.600000"));
    QCOMPARE(Cell(f_->Grid1, 2, 8), QString("  5.400000"));
    QCOMPARE(Cell(f_->Grid1, 3, 7), QString(" -1.400000"));  // b as it is
    // "Objects": p and q at (0, 0, 0, 0) and (2, 0, 0, 3) of the data set.
    Page(1);
    f_->sbDistForObj->click();
    QCOMPARE(Cell(f_->Grid2, 0, 1), QString("p"));
    QCOMPARE(Cell(f_->Grid2, 2, 1), QString("3.605551"));
    f_->cbDistType->setCurrentIndex(1);
    f_->sbDistForObj->click();
    QCOMPARE(Cell(f_->Grid2, 2, 1), QString("5.000000"));
    // "PCA": the core's shares and loadings with the data set's weights.
    Page(3);
    Calculate();
    const TCommonStat common = CommonStatistics(d.Values, 4);
    const TArray2S want = ComponentGridTexts(d.FieldNames, ComponentShares(d.Values, d.Weights, common.Spread,
                                                                          kAskComponentCount, &prompt_));
    const TArray2S unweighted = ComponentGridTexts(
        d.FieldNames, ComponentShares(d.Values, TArray1D(kX.size(), 1.0), common.Spread, kAskComponentCount, &prompt_));
    QVERIFY(want != unweighted);
    QCOMPARE(f_->Grid4->model()->rowCount(), static_cast<int>(want.size()));
    for (std::size_t r = 0; r < want.size(); ++r)
      for (std::size_t c = 0; c < want[r].size(); ++c)
        QCOMPARE(Cell(f_->Grid4, static_cast<int>(r), static_cast<int>(c)), QString::fromStdString(want[r][c]));
    // "Select on map" adds the bar's records 1, 4, 10 to 4 and 7.
    d.SelRecords = {4, 7};
    d.SelColors = {0x123456, 0x123456};
    d.SelSizes = {1, 1};
    Page(4);
    f_->seInt->SetValue(4);
    QApplication::processEvents();
    fmDataStat->HistogramBarClick(1, 2, Qt::RightButton);
    fmDataStat->PopupMenu1()->close();
    fmDataStat->N1Click();
    TArray1I selected = d.SelRecords;
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, (TArray1I{1, 4, 7, 10}));
    for (std::size_t i = 0; i < d.SelRecords.size(); ++i)
      QCOMPARE(d.SelColors[i], d.SelRecords[i] == 7 ? 0x123456 : CurrentPickStyle().Color);
    QVERIFY(errors_.isEmpty());
  }

  // "Maximize" and "Normal size" take turns on the one button.
  void maximizeAndNormalSize() {
    MakeProject();
    fmDataStat->show();
    QVERIFY(QTest::qWaitForWindowExposed(fmDataStat));
    QCOMPARE(f_->btWndState->text(), QString("Maximize"));
    QVERIFY(!fmDataStat->isMaximized());
    f_->btWndState->click();
    QVERIFY(fmDataStat->isMaximized());
    QCOMPARE(f_->btWndState->text(), QString("Normal size"));
    f_->btWndState->click();
    QVERIFY(!fmDataStat->isMaximized());
    QCOMPARE(f_->btWndState->text(), QString("Maximize"));
  }

  void excelCopyOfAGrid() {
    MakeProject();
    fmDataStat->show();
    Page(2);
    Calculate();
    f_->btToExel->click();
    QCOMPARE(opened_.size(), 1);
    const TSheetCells& sheet = fmDataStat->Spreadsheet()->Cells();
    QCOMPARE(QString::fromStdString(std::string(sheet.Get(1, 2))), QString("a"));
    QCOMPARE(QString::fromStdString(std::string(sheet.Get(2, 3))), QString("-0.780967"));
  }

  void resultsBelongToTheirDataSet() {
    MakeProject();
    fmDataStat->show();
    Page(2);
    Calculate();
    QCOMPARE(Cell(f_->Grid3, 1, 2), QString("-0.780967"));
    QVERIFY(!f_->lbCorrRecords->text().isEmpty());
    // Another data set becomes current: its grid shows nothing of the first.
    TArray2D other = kX;
    for (TArray1D& row : other) row[1] = row[0];
    MakeProject(other, "E");
    w_->TDMClick(2, 1);
    QApplication::processEvents();
    f_->btToExel->click();
    QCOMPARE(f_->Grid3->model()->rowCount(), 0);
    QCOMPARE(f_->lbCorrRecords->text(), QString());
    Calculate();
    QCOMPARE(Cell(f_->Grid3, 1, 2), QString("1.000000"));
    // The same data set with new values: the old numbers go.
    CurDataset->Values[0][0] = 5;
    Page(0);
    Page(2);
    QCOMPARE(f_->Grid3->model()->rowCount(), 0);
  }

  // Open of another project while the window shows "Common" before any
  // Calculate: the page lists the opened project's fields at once.
  void commonFollowsAnOpenedProject() {
    testing::ScopedScriptedDialogs dialogs;
    testing::ScopedScriptedQuestions questions;
    const auto cells = [this] {
      QStringList all;
      for (int r = 0; r < f_->Grid1->model()->rowCount(); ++r)
        for (int c = 0; c < f_->Grid1->model()->columnCount(); ++c) all << Cell(f_->Grid1, r, c);
      return all;
    };
    MakeProject();
    dialogs->Answers = {dir_.filePath("first.tvp")};
    QVERIFY(w_->SaveProjectAs());
    questions->Answers = {TAnswer::No};
    w_->NewProject();
    Project->AddScript("S");
    MakeOtherTable();
    fmDataStat->show();
    Page(0);
    QVERIFY2(cells().contains("p") && !cells().contains("a"), qPrintable(cells().join(",")));
    dialogs->Answers = {dir_.filePath("first.tvp")};
    questions->Answers = {TAnswer::No};
    w_->OpenProject();
    GetCurrentObjects();
    QVERIFY(CurDataset != nullptr);
    QCOMPARE(CurDataset->FieldNames, (TArray1S{"a", "b", "c", "d"}));
    QVERIFY2(cells().contains("a") && cells().contains("d") && !cells().contains("p"), qPrintable(cells().join(",")));
    // Listed anew, the columns keep their widths: no name is cut.
    for (int c = 1; c < f_->Grid1->model()->columnCount(); ++c) QVERIFY2(f_->Grid1->columnWidth(c) >= 90, qPrintable(QString::number(c)));
    // Closed: nothing is listed.
    questions->Answers = {TAnswer::No};
    w_->CloseProject();
    QVERIFY2(!cells().contains("a"), qPrintable(cells().join(",")));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
  }

  // The object distances' headers name each object in its colour as text
  // on the headers' background: a dark blue object stays readable.
  void objectHeadersAreWrittenInTheObjectColour() {
    TData& d = MakeProject();
    d.Objects.push_back(std::make_unique<TAddObjectSphere>("Navy", TArray1D{0, 0, 0, 0}, 1.0, clNavy));
    d.Objects.push_back(std::make_unique<TAddObjectSphere>("Red", TArray1D{1, 1, 1, 1}, 1.0, clRed));
    fmDataStat->show();
    Page(1);
    f_->sbDistForObj->click();
    QCOMPARE(Cell(f_->Grid2, 0, 1), QString("Navy"));
    QCOMPARE(Cell(f_->Grid2, 2, 0), QString("Red"));
    QCOMPARE(Ink(f_->Grid2, 0, 1), QColor(0, 0, 128));
    QCOMPARE(Ink(f_->Grid2, 2, 0), QColor(255, 0, 0));
    const QVariant back = f_->Grid2->model()->data(f_->Grid2->model()->index(0, 1), Qt::BackgroundRole);
    QCOMPARE(back.value<QBrush>().color(), QGuiApplication::palette().button().color());
  }

  // The histogram's axis always names where its bars stand; "Show Y values"
  // adds one mark with the x value above each bar.
  void histogramAxisLabelsWithoutMarks() {
    MakeProject();
    fmDataStat->show();
    Page(4);
    f_->seInt->SetValue(4);
    QApplication::processEvents();
    QVERIFY(!f_->cbXS->isChecked());
    auto* x = qobject_cast<QBarCategoryAxis*>(fmDataStat->HistogramChart()->axes(Qt::Horizontal).value(0));
    QVERIFY(x != nullptr);
    QVERIFY(x->labelsVisible());
    QCOMPARE(x->categories().size(), 4);
    QCOMPARE(fmDataStat->HistogramMarks(), QStringList());
    f_->cbXS->click();
    QVERIFY(x->labelsVisible());
    QStringList centres = x->categories();
    for (QString& c : centres) c = c.trimmed();
    QCOMPARE(fmDataStat->HistogramMarks(), centres);
    f_->cbXS->click();
    QCOMPARE(fmDataStat->HistogramMarks(), QStringList());
    QVERIFY(x->labelsVisible());
  }

  // Correlations and common statistics stay readable: every cell and
  // header shows its whole text, also after the window is shown again.
  void columnsFitTheirTexts() {
    TData& d = MakeProject();
    d.FieldNames = {"SepalLength", "alcalinity_of_ash", "malic_acid", "nonflavanoid_phenols"};
    fmDataStat->show();
    Page(2);
    Calculate();
    QStringList cut = CutCells(f_->Grid3);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    Page(0);
    Calculate();
    cut = CutCells(f_->Grid1);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
    fmDataStat->hide();
    fmDataStat->show();
    cut = CutCells(f_->Grid1);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
  }

  // The caption tells the time of the components run only while its page
  // and its data set are shown, without the time the user took in the
  // prompt; the page says how many components it computed when the prompt
  // asked for more than the fields; the field boxes follow the table.
  void captionCountAndFieldBoxesFollowTheDataSet() {
    struct SlowAnswer : ComponentPrompt {
      int Typed = 120;
      bool AskCount(int) override {
        QTest::qWait(400);
        return true;
      }
      void ShowRunning() override {}
      void SetProgress(int) override {}
      int CurrentLimit() override { return Typed; }
      void ProcessEvents() override {}
      void Hide() override {}
    } slow;
    SetComponentPrompt(&slow);
    MakeProject();
    fmDataStat->show();
    Page(4);
    QCOMPARE(f_->cbFields->itemText(0), QString("a"));
    Page(3);
    Calculate();
    const QString title = fmDataStat->windowTitle();
    QVERIFY2(title.startsWith("Calculation took"), qPrintable(title));
    QVERIFY2(title.mid(16).toInt() < 300, qPrintable(title));
    QCOMPARE(f_->Grid4->model()->columnCount(), 7);
    QCOMPARE(f_->lbComponents->text(), QString("120 components asked for; the data set has 4 fields, so 4 were computed."));
    Page(0);
    QCOMPARE(fmDataStat->windowTitle(), QString("Calc Statistics"));
    Page(3);
    QCOMPARE(fmDataStat->windowTitle(), title);
    // Closed and shown again: the run's time is gone.
    fmDataStat->close();
    QCOMPARE(fmDataStat->windowTitle(), QString("Calc Statistics"));
    fmDataStat->show();
    QCOMPARE(fmDataStat->windowTitle(), QString("Calc Statistics"));
    slow.Typed = 2;
    Calculate();
    QCOMPARE(f_->lbComponents->text(), QString());
    QVERIFY(fmDataStat->windowTitle().startsWith("Calculation took"));
    // Another table and data set: no time, no count, and the histogram's
    // field box lists the new table's fields with its chart.
    Page(4);
    MakeOtherTable();
    QCOMPARE(fmDataStat->windowTitle(), QString("Calc Statistics"));
    QCOMPARE(f_->lbComponents->text(), QString());
    QCOMPARE(f_->cbFields->count(), 2);
    QCOMPARE(f_->cbFields->currentText(), QString("p"));
    QCOMPARE(Bars(fmDataStat->HistogramChart()).empty(), false);
    // The project closed: the boxes empty.
    w_->Del(0, 0);
    QCOMPARE(f_->cbFields->count(), 0);
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
  }

  // The components prompt itself, with more components typed than the data
  // set has fields: the box brings the count down to the fields when it
  // loses the focus to "Calculate", as it always did, but the prompt says so
  // at once and the page says what was computed; the next time the prompt
  // starts from the box's count and says nothing more.
  void thePromptsCountAboveTheFieldsIsSaid() {
    SetComponentPrompt(fmMainCompCalc);
    MakeProject();
    fmDataStat->show();
    Page(3);
    auto* box = fmMainCompCalc->findChild<TESpinEdit*>("seNum");
    auto* go = fmMainCompCalc->findChild<QPushButton*>("Btn1");
    QLabel* note = fmMainCompCalc->findChild<QLabel*>("lNote");
    const QString said("The count 120 is more than the 4 fields of this data set: 4 are asked for.");
    const QString computed("120 components asked for; the data set has 4 fields, so 4 were computed.");
    auto leaveTheBox = [box] {
      QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
      QApplication::sendEvent(box, &out);
    };
    QVERIFY(testing::CheckInModal([&] { Calculate(); }, [&](QWidget*) {
      QVERIFY(!note->isVisible());
      box->selectAll();
      QTest::keyClicks(box, "120");
      QCOMPARE(note->text(), said);
      QVERIFY(note->isVisible());
      leaveTheBox();
      QCOMPARE(box->Value(), 4.0);
      QVERIFY(note->isVisible());
      QTest::mouseClick(go, Qt::LeftButton);
    }));
    QCOMPARE(f_->Grid4->model()->columnCount(), 7);
    QCOMPARE(f_->lbComponents->text(), computed);
    QVERIFY(f_->lbComponents->isVisible());
    Shot("pca-count");
    QVERIFY(testing::CheckInModal([&] { Calculate(); }, [&](QWidget*) {
      QCOMPARE(box->Value(), 4.0);
      QVERIFY(!note->isVisible());
      if (!qEnvironmentVariableIsEmpty("TESSAVO_SHOTS"))
        fmMainCompCalc->grab().save(qEnvironmentVariable("TESSAVO_SHOTS") + "/pca-prompt.png");
      QTest::mouseClick(go, Qt::LeftButton);
    }));
    QCOMPARE(f_->lbComponents->text(), QString());
    QCOMPARE(f_->Grid4->model()->columnCount(), 7);
    // Fewer asked for: nothing is said.
    QVERIFY(testing::CheckInModal([&] { Calculate(); }, [&](QWidget*) {
      box->selectAll();
      QTest::keyClicks(box, "2");
      QVERIFY(!note->isVisible());
      leaveTheBox();
      QTest::mouseClick(go, Qt::LeftButton);
    }));
    QCOMPARE(f_->lbComponents->text(), QString());
    QCOMPARE(f_->Grid4->model()->columnCount(), 5);
    QVERIFY(testing::CheckInModal([&] { Calculate(); }, [&](QWidget*) {
      QVERIFY(!note->isVisible());
      QTest::mouseClick(go, Qt::LeftButton);
    }));
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
  }

  // The example table as a user takes it: loaded, a data set of its numeric
  // fields, a map initialised and fitted, the window opened from the main
  // window's button and every page computed; pictures go to /tmp.
  void irisWalkthrough() {
    testing::ScopedScriptedDialogs dialogs;
    Ui::frmMainWnd& f = w_->Form();
    w_->show();
    TMap* fitted = testing::IrisMapByHand(*w_, dialogs);
    QVERIFY2(fitted != nullptr, qPrintable(errors_.join("; ")));
    TMap& map = *fitted;
    f.sbnStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(map) && map.Stop != 0, 120000);
    f.tbbTableStatistic->trigger();
    QVERIFY(fmDataStat->isVisible());
    const char* names[] = {"common", "distances", "correlations", "pca"};
    for (int page = 0; page < 4; ++page) {
      Page(page);
      Calculate();
      QVERIFY(f_->PageControl->currentWidget()->findChild<QTableView*>()->model()->rowCount() > 2);
      fmDataStat->grab().save(QStringLiteral("/tmp/tessavo_datastat_iris_%1.png").arg(names[page]));
    }
    Page(4);
    QVERIFY(!Bars(fmDataStat->HistogramChart()).empty());
    fmDataStat->HistogramBarClick(0, 0, Qt::RightButton);
    fmDataStat->PopupMenu1()->close();
    fmDataStat->N1Click();
    QVERIFY(!CurDataset->SelRecords.empty());
    fmDataStat->grab().save("/tmp/tessavo_datastat_iris_histograms.png");
    Page(5);
    fmDataStat->TableGridClick(1);
    fmDataStat->grab().save("/tmp/tessavo_datastat_iris_objects.png");
    QVERIFY2(errors_.isEmpty(), qPrintable(errors_.join("; ")));
  }
};

QTEST_MAIN(DataStatTest)
#include "fmdatastat_test.moc"
