// The map window's "MakePSPlot..." and "Make HTML View" walked as a user
// does on the example table (first row left out of the data set, rows
// coloured by species, a fitted map): the options dialog and its swatches,
// the plot rendered by Ghostscript with every free-standing record's fill
// colour at its place, and the page opened in headless Chromium, which
// shows its picture and fills the two boxes from a hovered area, with a
// field holding script and quotes shown as text.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <cmath>
#include <functional>

#include "../workspace/modalcheck.h"
#include "../workspace/confirmingprompt.h"
#include "../workspace/jpegcheck.h"
#include "../workspace/scripteddialogs.h"
#include "controls/echecklistbox.h"
#include "controls/etreeview.h"
#include "core/export/psplot.h"
#include "core/io/table.h"
#include "core/maps/calcthread.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"
#include "tools/fmHTMLView.h"
#include "tools/fmPSproperties.h"
#include "ui_fmHTMLViewer.h"
#include "ui_fmPSproperties.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/mapview.h"

using namespace tessavo;

namespace {

const QString kIris = QStringLiteral(TESSAVO_TEST_DATA_DIR "/../../examples/iris.tvt");
constexpr std::int32_t kSpeciesColors[3] = {0x0000FF, 0x00A000, 0xFF0000};  // red, green, blue
constexpr int kMarkSize = 6;

QColor FromWin(std::int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Runs a program; its exit code, and what it wrote to *out.
int Run(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs = 120000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(program, args);
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return -1;
  }
  if (out != nullptr) *out = p.readAllStandardOutput() + "\n--stderr--\n" + p.readAllStandardError();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

class PSPlotHTMLTest : public QObject {
  Q_OBJECT
  QString home_;
  QTemporaryDir dir_;
  testing::ConfirmingPrompt prompt_;
  std::unique_ptr<TfrmMainWnd> w_;
  QString status() const { return w_->statusBar()->currentMessage(); }

  // The window's pop-up item `name` run while `inDialog` works the modal
  // dialog it opens (and closes it).
  void RunItem(const char* name, const std::function<void()>& inDialog) {
    QAction* item = frmMap->PopupMenu1()->findChild<QAction*>(name);
    QVERIFY(item != nullptr);
    QVERIFY(testing::CheckInModal([item] { item->trigger(); }, [&](QWidget*) { inDialog(); }));
  }

private slots:
  void initTestCase() {
    home_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    SetComponentPrompt(&prompt_);  // in place of the windows' own prompt
    SetCommandErrorHandler([this](const QString& m) { w_->statusBar()->showMessage(m); });
    w_->resize(1000, 760);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    Ui::frmMainWnd& f = w_->Form();
    TETreeView* tree = f.tvObjects;

    // The table, its first row left out and its rows coloured by species.
    testing::ScopedScriptedDialogs dialogs;
    dialogs->Answers = {kIris};
    f.tbbAddTable->trigger();
    QVERIFY2(Project != nullptr, qPrintable(status()));
    GetCurrentObjects();
    TEDataSet& t = *CurTable;
    QCOMPARE(t.RowCount, 150);
    for (int r = 0; r < t.RowCount; ++r) {
      TArray1I& m = t.Marks[static_cast<std::size_t>(r)];
      m[TPointMark::Marked] = r == 0 ? 0 : 1;
      m[TPointMark::Size] = kMarkSize;
      m[TPointMark::FillColor] = kSpeciesColors[r / 50];
    }

    // The data set of the four numbers, a map, initialised and fitted.
    tree->SelectNode(tree->FindByKind(20000));
    w_->pmField()->findChild<QAction*>("miSelect")->trigger();
    w_->pmField()->findChild<QAction*>("miCheck")->trigger();
    f.sbAcceptData->click();
    GetCurrentObjects();
    QVERIFY2(CurDataset != nullptr, qPrintable(status()));
    QCOMPARE(CurDataset->RecordCount, 149);
    QCOMPARE(CurDataset->RecordRows[0], 1);
    QTreeWidgetItem* dataNode = TETreeView::ChildByKind(tree->FindByKind(10000)->child(1), 30000);
    tree->SelectNode(dataNode);
    f.sbmAddMap->click();
    tree->SelectNode(TETreeView::ChildByKind(dataNode, 40000));
    f.sbmInit->click();
    GetCurrentObjects();
    QVERIFY2(CurMap != nullptr && CurMap->Grid != nullptr, qPrintable(status()));
    f.sbnStart->click();
    QTRY_VERIFY_WITH_TIMEOUT(!IsBeingFitted(*CurMap) && CurMap->Stop != 0, 120000);
    QTRY_VERIFY(f.sbnStart->isEnabled());
    w_->ShowMapWindow();
    QVERIFY(frmMap != nullptr);
    QTRY_VERIFY(frmMap->View()->isVisible());
    QCOMPARE(frmMap->View()->View(), CurMap->VisMap.get());
    QVERIFY(QTest::qWaitForWindowExposed(frmMap->View()));
    frmMap->View()->grabFramebuffer();  // drawn at its present size
    QVERIFY(CurMap->VisMap->Width() > 200 && CurMap->VisMap->Height() > 200);
  }

  void cleanupTestCase() {
    w_.reset();
    SetComponentPrompt(nullptr);
    QDir::setCurrent(home_);
  }

  void psDialogSwatchesAndSymbols() {
    testing::ScopedScriptedDialogs dialogs;  // the file dialog is cancelled
    Ui::fmPSproperties& f = fmPSproperties->Form();
    QCOMPARE(fmPSproperties->windowTitle(), QString("Specify PS import properties"));
    RunItem("MakePSPlot1", [&] {
      QTRY_VERIFY(fmPSproperties->isVisible());
      QVERIFY(fmPSproperties->isModal());
      QVERIFY(!(fmPSproperties->windowFlags() & Qt::WindowCloseButtonHint));
      QCOMPARE(f.cbSymbol->text(), QString("Use symbols instead of colors"));
      QVERIFY(!f.cbSymbol->isChecked());
      QVERIFY(!f.GroupBox1->isEnabled());
      QCOMPARE(f.edScale->text(), QString("0.10"));
      QVERIFY(f.cbColorPic->isChecked());
      QCOMPARE(f.cbColorPic->text(), QString("Color"));
      QCOMPARE(f.Button1->text(), QString("OK"));
      // One swatch per distinct fill colour, in row order, 16 pixels high.
      QCOMPARE(f.cbColor->count(), 3);
      for (int k = 0; k < 3; ++k) QCOMPARE(f.cbColor->itemData(k, Qt::UserRole).value<QColor>(), FromWin(kSpeciesColors[k]));
      QCOMPARE(f.cbColor->view()->sizeHintForRow(0), 16);
      QCOMPARE(f.cbColor->currentIndex(), -1);
      f.edSymbol->setText("typed before a colour");  // changes no symbol
      QCOMPARE(fmPSproperties->Symbols(), (TArray1S{"1", "2", "3"}));
      f.cbSymbol->click();
      QVERIFY(f.GroupBox1->isEnabled());
      f.cbColor->setCurrentIndex(1);
      QCOMPARE(f.edSymbol->text(), QString("2"));
      f.edSymbol->setText("V");
      f.cbColor->setCurrentIndex(0);
      QCOMPARE(f.edSymbol->text(), QString("1"));
      f.cbSymbol->click();
      QVERIFY(!f.GroupBox1->isEnabled());
      f.Button1->click();
    });
    QVERIFY(!fmPSproperties->isVisible());
    QCOMPARE(dialogs->Seen.size(), size_t(1));
    QCOMPARE(dialogs->Seen[0].DefaultExt, QString("ps"));
    // A second showing keeps the earlier symbols in front.
    RunItem("MakePSPlot1", [&] { f.Button1->click(); });
    QCOMPARE(fmPSproperties->Symbols(), (TArray1S{"1", "V", "3", "1", "2", "3"}));
  }

  void psPlotRenderedByGhostscript() {
    GetCurrentObjects();
    TMap& map = *CurMap;
    TData& data = *CurDataset;
    map.Annotations = {{"0", "8", "N", "first (record) \\ 0"}, {"x", "8", "N", "bad"}};
    const QString file = dir_.filePath("plot.ps");
    testing::ScopedScriptedDialogs dialogs;
    dialogs->Answers = {file};
    w_->statusBar()->clearMessage();
    RunItem("MakePSPlot1", [&] { fmPSproperties->Form().Button1->click(); });
    QVERIFY2(QFile::exists(file), qPrintable(status()));
    QCOMPARE(status(), QString("The plot is written without 1 annotation(s) whose record number is not a number"));
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray text = in.readAll();
    QVERIFY(text.endsWith("%%EOF\r\n"));
    const TVisMap& view = *map.VisMap;
    QVERIFY(text.contains(QString("%%BoundingBox:    1    1   %1   %2\r\n").arg(view.Width()).arg(view.Height()).toLatin1()));
    QVERIFY(text.contains("(first \\(record\\) \\\\ 0) show\r\n"));

    // Ghostscript draws it without complaint, one PostScript unit a pixel.
    const QString png = dir_.filePath("plot.png");
    QByteArray out;
    const int code = Run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72",
                                QString("-g%1x%2").arg(view.Width()).arg(view.Height()), "-sOutputFile=" + png, file},
                         &out);
    QVERIFY2(code == 0, out.constData());
    QVERIFY2(!out.contains("Error"), out.constData());
    const QImage image(png);
    QCOMPARE(image.size(), QSize(view.Width(), view.Height()));

    // Every record no later record covers shows its own row's fill colour
    // at its window position (record i on table row i + 1).
    const TVisPoint& points = *FirstPointObject(view.Objects);
    std::vector<QPoint> at(points.Count());
    for (std::size_t i = 0; i < at.size(); ++i) QVERIFY(points.GetWindowPos(static_cast<int>(i), at[i].rx(), at[i].ry()));
    int checked = 0;
    for (std::size_t i = 1; i < at.size(); ++i) {  // record 0 carries a label
      bool free = true;
      for (std::size_t j = i + 1; j < at.size() && free; ++j)
        free = std::hypot(at[j].x() - at[i].x(), at[j].y() - at[i].y()) > 3 * kMarkSize;
      if (!free || !image.rect().contains(at[i])) continue;
      const int row = data.RecordRows[i];
      QCOMPARE(image.pixelColor(at[i]), FromWin(kSpeciesColors[row / 50]));
      ++checked;
    }
    QVERIFY2(checked >= 10, qPrintable(QString::number(checked)));

    // With symbols: the same plot as text, rendered without error.
    dialogs->Answers = {dir_.filePath("symbols.ps")};
    RunItem("MakePSPlot1", [&] {
      fmPSproperties->Form().cbSymbol->click();
      fmPSproperties->Form().edScale->setText("0.2");
      fmPSproperties->Form().Button1->click();
    });
    fmPSproperties->Form().cbSymbol->click();
    QVERIFY2(QFile::exists(dir_.filePath("symbols.ps")), qPrintable(status()));
    QVERIFY(Run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r72",
                       "-sOutputFile=" + dir_.filePath("symbols.png"), dir_.filePath("symbols.ps")},
                &out) == 0);
    QVERIFY2(!out.contains("Error"), out.constData());

    // A font scale that is no number: said before any file is asked for.
    dialogs->Answers = {dir_.filePath("never.ps")};
    RunItem("MakePSPlot1", [&] {
      fmPSproperties->Form().cbSymbol->click();
      fmPSproperties->Form().edScale->setText("0.1 inch) show");
      fmPSproperties->Form().Button1->click();
    });
    fmPSproperties->Form().cbSymbol->click();
    fmPSproperties->Form().edScale->setText("0.10");
    QVERIFY(!QFile::exists(dir_.filePath("never.ps")));
    QCOMPARE(dialogs->Answers.size(), 1);
    QVERIFY(status().contains("font scale"));
    map.Annotations.clear();
  }

  void htmlDialogAndPageInChromium() {
    GetCurrentObjects();
    TData& data = *CurDataset;
    TEDataSet& table = *data.Table;
    const int species = table.FieldIndex("Species");
    const std::string nasty = "<script>window.hit=1</script>\"q\" 'a' </textarea>";
    table.Cells[static_cast<std::size_t>(data.RecordRows[3])][static_cast<std::size_t>(species)] = nasty;
    Ui::fmHTMLViewer& f = fmHTMLViewer->Form();
    QCOMPARE(fmHTMLViewer->windowTitle(), QString("generating an HTML Viewer"));
    const QString page = dir_.filePath("out/htmlview.html");
    QVERIFY(QDir(dir_.path()).mkpath("out"));
    testing::ScopedScriptedDialogs dialogs;
    // Shown twice: every field once in each list, the first one chosen.
    RunItem("MakeHTMLView1", [&] { fmHTMLViewer->close(); });
    RunItem("MakeHTMLView1", [&] {
      QTRY_VERIFY(fmHTMLViewer->isVisible());
      QVERIFY(fmHTMLViewer->isModal());
      QCOMPARE(fmHTMLViewer->size(), QSize(442, 213));
      const QStringList fields = {"SepalLength", "SepalWidth", "PetalLength", "PetalWidth", "Species"};
      QCOMPARE(f.cbMainAnnot->count(), 5);
      QCOMPARE(f.clbContent->Count(), 5);
      QCOMPARE(f.clbAdd->Count(), 5);
      for (int i = 0; i < 5; ++i) {
        QCOMPARE(f.cbMainAnnot->itemText(i), fields[i]);
        QCOMPARE(f.clbContent->ItemText(i), fields[i]);
        QCOMPARE(f.clbAdd->ItemText(i), fields[i]);
      }
      QCOMPARE(f.cbMainAnnot->currentText(), QString("SepalLength"));
      QCOMPARE(f.eAreaRadius->text(), QString("5"));
      QCOMPARE(f.Button1->text(), QString("Generate"));
      // A radius that is no whole number: said, nothing asked or written.
      f.eAreaRadius->setText("4.5");
      f.Button1->click();
      QVERIFY(status().contains("area radius"));
      QCOMPARE(dialogs->Seen.size(), size_t(0));
      f.eAreaRadius->setText("6");
      f.cbMainAnnot->setCurrentText("Species");
      f.clbContent->SetChecked(0, true);
      f.clbContent->SetChecked(4, true);
      f.clbAdd->SetChecked(3, true);
      dialogs->Answers = {page};
      w_->statusBar()->clearMessage();
      f.Button1->click();
      QVERIFY(fmHTMLViewer->isVisible());  // "Generate" leaves it open
      fmHTMLViewer->close();
    });
    QVERIFY2(QFile::exists(page), qPrintable(status()));
    QCOMPARE(status(), QString());
    QCOMPARE(dialogs->Seen.size(), size_t(1));
    QCOMPARE(dialogs->Seen[0].FileName, QString("htmlview.html"));
    const QImage picture(dir_.filePath("out/htmlview.jpg"));
    const TVisMap& view = *CurMap->VisMap;
    QCOMPARE(picture.size(), QSize(view.Width(), view.Height()));
    // Written with every pixel's colour (no halved colour resolution).
    QFile jpeg(dir_.filePath("out/htmlview.jpg"));
    QVERIFY(jpeg.open(QIODevice::ReadOnly));
    QCOMPARE(testing::JpegSamplingFactors(jpeg.readAll()), QByteArray("\x11\x11\x11"));

    // A copy of the page with a script that hovers record 3's area and
    // writes what the page shows into the page.
    QFile in(page);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray copy = in.readAll();
    copy += R"HTML(<pre id="result"></pre>
<script>
window.addEventListener('load', function () {
  var img = document.images[0], areas = document.getElementsByTagName('area');
  var r = {width: img.naturalWidth, height: img.naturalHeight, areas: areas.length, alt: areas[3].alt,
           coords: areas[3].coords, scripts: document.scripts.length};
  areas[3].dispatchEvent(new MouseEvent('mouseover', {bubbles: true}));
  r.display = document.myform.display.value;
  r.add = document.myform.displayadd.value;
  areas[3].dispatchEvent(new MouseEvent('mouseout', {bubbles: true}));
  r.afterOut = document.myform.display.value + document.myform.displayadd.value;
  r.hit = typeof window.hit;
  document.getElementById('result').textContent = JSON.stringify(r);
});
</script>
)HTML";
    QFile probe(dir_.filePath("out/probe.html"));
    QVERIFY(probe.open(QIODevice::WriteOnly));
    probe.write(copy);
    probe.close();
    QTemporaryDir profile;
    QByteArray out;
    const int code = Run("chromium",
                         {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                          "--disable-background-networking", "--disable-component-update", "--disable-sync",
                          "--user-data-dir=" + profile.path(), "--virtual-time-budget=5000", "--dump-dom",
                          QUrl::fromLocalFile(probe.fileName()).toString()},
                         &out);
    QVERIFY2(code == 0, out.constData());
    const int from = out.indexOf("<pre id=\"result\">");
    const int to = out.indexOf("</pre>", from);
    QVERIFY2(from >= 0 && to > from, out.constData());
    QByteArray json = out.mid(from + 17, to - from - 17);
    json.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
    const QJsonObject r = QJsonDocument::fromJson(json).object();
    QVERIFY2(!r.isEmpty(), json.constData());
    QCOMPARE(r["width"].toInt(), view.Width());
    QCOMPARE(r["height"].toInt(), view.Height());
    QCOMPARE(r["areas"].toInt(), data.RecordCount);
    QCOMPARE(r["scripts"].toInt(), 3);  // the page's two and the probe: none from the table
    QCOMPARE(r["hit"].toString(), QString("undefined"));
    const int row = data.RecordRows[3];
    auto cell = [&](int field) {
      return QString::fromStdString(std::string(TrimText(table.Cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(field)])));
    };
    QCOMPARE(r["alt"].toString(), QString::fromStdString(nasty));
    int x = 0, y = 0;
    QVERIFY(FirstPointObject(view.Objects)->GetWindowPos(3, x, y));
    QCOMPARE(r["coords"].toString(), QString("%1,%2,6").arg(x).arg(y));
    QCOMPARE(r["display"].toString(), "SepalLength : " + cell(0) + "\nSpecies : " + QString::fromStdString(nasty) + "\n");
    QCOMPARE(r["add"].toString(), cell(3) + "\n");
    QCOMPARE(r["afterOut"].toString(), QString());
  }

  // Each setting of the PostScript dialog in turn: the file written is the
  // core's plot for the options the controls stand for.
  void psOptionsReachThePlot() {
    GetCurrentObjects();
    Ui::fmPSproperties& f = fmPSproperties->Form();
    testing::ScopedScriptedDialogs dialogs;
    struct Case {
      bool symbols, color;
      const char* scale;
    } cases[] = {{false, true, "0.10"}, {true, true, "0.25"}, {true, false, "0.3"}, {false, false, "0.10"}};
    std::vector<std::string> made;
    int k = 0;
    for (const Case& c : cases) {
      const QString file = dir_.filePath(QString("options%1.ps").arg(k++));
      dialogs->Answers = {file};
      RunItem("MakePSPlot1", [&] {
        if (f.cbSymbol->isChecked() != c.symbols) f.cbSymbol->click();
        f.cbColorPic->setChecked(c.color);
        f.edScale->setText(c.scale);
        f.Button1->click();
      });
      QVERIFY2(QFile::exists(file), qPrintable(status()));
      TPSOptions o;
      o.UseSymbols = c.symbols;
      o.SymbolsInColor = c.color;
      o.FontScale = c.scale;
      TArray1S symbols;
      RefillPSColors(*CurDataset->Table, o.Colors, symbols);  // the table's distinct fills
      o.Symbols = fmPSproperties->Symbols();
      QFile in(file);
      QVERIFY(in.open(QIODevice::ReadOnly));
      const std::string want = PSPlotText(*CurMap, *CurDataset, o, file.toStdString());
      QVERIFY2(in.readAll().toStdString() == want, c.scale);
      made.push_back(want);
    }
    QVERIFY(made[1] != made[2]);  // the symbols' colour shows in the plot
    // The dialog as the other tests find it.
    if (f.cbSymbol->isChecked()) f.cbSymbol->click();
    f.cbColorPic->setChecked(true);
    f.edScale->setText("0.10");
  }

  // The page's picture and the plot are files of the user's as much as the
  // page: typed without extension, each that is there is named in one
  // question, and Cancel writes nothing.
  void pageAndPlotAskBeforeReplacing() {
    const QString folder = dir_.filePath("mine");
    QVERIFY(QDir(folder).mkpath("."));
    auto write = [&](const QString& name) {
      QFile out(folder + "/" + name);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write("mine");
    };
    auto read = [&](const QString& name) {
      QFile in(folder + "/" + name);
      return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    write("photo.jpg");
    write("plot1.ps");
    testing::ScopedScriptedDialogs dialogs;
    testing::ScopedScriptedQuestions questions;
    auto generate = [&] {
      RunItem("MakeHTMLView1", [&] {
        QTRY_VERIFY(fmHTMLViewer->isVisible());
        fmHTMLViewer->Form().Button1->click();
        fmHTMLViewer->close();
      });
    };
    // The user's photo.jpg beside a page saved as "photo".
    questions->Answers = {TAnswer::Cancel};
    dialogs->Answers = {folder + "/photo"};
    generate();
    QCOMPARE(questions->Asked, QStringList{folder + "/photo.jpg already exists. Do you want to replace it?"});
    QCOMPARE(read("photo.jpg"), QByteArray("mine"));
    QVERIFY(!QFile::exists(folder + "/photo.html"));
    // Both there: one question names both; Yes replaces both.
    write("photo.html");
    questions->Answers = {TAnswer::Yes};
    dialogs->Answers = {folder + "/photo"};
    generate();
    QCOMPARE(questions->Asked.size(), 2);
    QCOMPARE(questions->Asked[1], "These files already exist:\n" + folder + "/photo.html\n" + folder +
                                      "/photo.jpg\nDo you want to replace them?");
    QVERIFY(read("photo.html").startsWith("<HTML>"));
    QVERIFY(read("photo.jpg").startsWith("\xFF\xD8"));
    // The plot typed without ".ps".
    questions->Answers = {TAnswer::Cancel};
    dialogs->Answers = {folder + "/plot1"};
    RunItem("MakePSPlot1", [&] { fmPSproperties->Form().Button1->click(); });
    QCOMPARE(questions->Asked.size(), 3);
    QCOMPARE(questions->Asked[2], folder + "/plot1.ps already exists. Do you want to replace it?");
    QCOMPARE(read("plot1.ps"), QByteArray("mine"));
  }
};

QTEST_MAIN(PSPlotHTMLTest)
#include "psplothtml_test.moc"
