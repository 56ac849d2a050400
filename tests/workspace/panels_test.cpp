// The object panels of "Object manipulations": each object of the tree shows
// its panel filled from that object, the menus follow the objects at hand,
// the field list edits the table's flags, the drawing boxes switch layers,
// refills never write into the model, and every panel fits the default
// window.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>
#include <functional>
#include <memory>

#include "controls/echecklistbox.h"
#include "controls/espinedit.h"
#include "controls/etreeview.h"
#include "core/model/projpursuit.h"
#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "findcontrol.h"
#include "tools/fmAutoMap.h"
#include "tools/appforms.h"
#include "workspace/frmMainWnd.h"

using namespace tessavo;

namespace {

// A field of a test table: its name and a field type such as ftFloat or ftString.
struct FieldDef {
  const char* name;
  int type;
};

// Builds a table with the given fields and a single row. The names and types are pushed in step,
// so field i has FieldNames[i] and FieldTypes[i], and FieldCount matches them.
std::unique_ptr<TEDataSet> Table(const std::string& name, std::initializer_list<FieldDef> fields) {
  auto t = std::make_unique<TEDataSet>();
  t->Name = name;
  for (const FieldDef& f : fields) {
    t->FieldNames.push_back(f.name);
    t->FieldTypes.push_back(static_cast<std::uint8_t>(f.type));
  }
  t->FieldCount = static_cast<int>(t->FieldNames.size());
  // Cells holds one TArray1S with an entry "1" for each field, matching RowCount 1.
  t->Cells = {TArray1S(t->FieldNames.size(), "1")};
  t->RowCount = 1;
  // Column widths and marks are set up after the fields and cells are in place.
  t->ComputeColWidths();
  t->ResetMarks();
  return t;
}

// Adds a map to d, with a rectangular grid if asked, and the first `layers` of the four standard
// layers. The names array has four entries, so layers must be from 0 to 4. RecreateView is called
// only after the layers exist.
TMap& AddMap(TData& d, const std::string& name, bool grid, int layers) {
  TMap& m = d.AddMap(name);
  if (grid) m.Grid = std::make_unique<TRectangularGrid>();
  const char* names[] = {"Datasets", "Net", "Colorings", "Objects"};
  for (int i = 0; i < layers; ++i) m.AddLayer(names[i]);
  m.RecreateView();
  return m;
}

// Item texts in row order. TECheckListBox is passed here too, which works because it converts to
// QListWidget.
QStringList Items(const QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  return out;
}

// Texts of the checked items only, in row order.
QStringList Ticked(const TECheckListBox* l) {
  QStringList out;
  for (int i = 0; i < l->Count(); ++i)
    if (l->Checked(i)) out << l->ItemText(i);
  return out;
}

// Item texts of a combo box in order.
QStringList ComboItems(const QComboBox* c) {
  QStringList out;
  for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
  return out;
}

}  // namespace

// As in the object tree tests, each test gets a new main window built from init, with the
// temporary directory as the current directory.
class PanelsTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  std::unique_ptr<TfrmMainWnd> w_;
  TETreeView* tv_ = nullptr;

  // Looks up a named control of the main window through testing::FindNamed.
  template <class T>
  T* Find(const char* name) {
    return testing::FindNamed<T>(*w_, name);
  }

  // The node reached from the root through the captions of the path.
  QTreeWidgetItem* Node(const QStringList& path) {
    // The walk starts at the top-level items. For example, {"Script A", "Datasets", "D1"} finds
    // the script, then its Datasets folder, then D1 below it.
    QTreeWidgetItem* node = nullptr;
    for (const QString& caption : path) {
      QTreeWidgetItem* next = nullptr;
      const int n = node != nullptr ? node->childCount() : tv_->topLevelItemCount();
      for (int i = 0; i < n && next == nullptr; ++i) {
        QTreeWidgetItem* c = node != nullptr ? node->child(i) : tv_->topLevelItem(i);
        // If two siblings share a caption, the first one is taken.
        if (c->text(0) == caption) next = c;
      }
      // Any step that matches no caption ends the walk with nullptr.
      if (next == nullptr) return nullptr;
      node = next;
    }
    return node;
  }

  void Select(const QStringList& path) {
    QTreeWidgetItem* node = Node(path);
    // On failure, the message names the whole path that was not found.
    QVERIFY2(node != nullptr, qPrintable(path.join("/")));
    tv_->SelectNode(node);
  }

  // The user picks field i of the list alone.
  static void ClickField(TECheckListBox* list, int i) {
    list->SetItemIndex(i);
    emit list->itemClick();
  }

  // Object name of the page of pObjMeth now shown, such as "sbTable".
  QString ShownPanel() { return Find<QStackedWidget>("pObjMeth")->currentWidget()->objectName(); }

  // Script A: tables t1 (x float, name string, n integer) and t2 (p, q
  // float); data set D1 on t1 with maps M1 (grid, four layers) and M2 (no
  // grid, two layers); data set D2 on t2 with map M3 (circle grid, four
  // layers). Script B is empty.
  void MakeProject() {
    // Each AddData below is made while the table it belongs on is current: D1 with table 0 (t1)
    // and D2 with table 1 (t2).
    w_->Add(0);
    TScript& a = Project->AddScript("A");
    a.AddTable(Table("t1.tvt", {{"x", ftFloat}, {"name", ftString}, {"n", ftInteger}}));
    a.AddTable(Table("t2.tvt", {{"p", ftFloat}, {"q", ftFloat}}));
    a.CurrentTable = 0;
    TData& d1 = a.AddData("D1");
    // Only the float and integer fields of t1; the string field "name" is left out.
    d1.FieldNames = {"x", "n"};
    d1.Dimension = 2;
    // Two projection pursuit results, with 3 and 2 vectors, give the views list its "PP0" and
    // "PP1" rows.
    for (int rows : {3, 2}) {
      auto pp = std::make_unique<EProjectionPursuit>();
      pp->Vectors.assign(static_cast<size_t>(rows), TArray1D(2, 0.0));
      d1.PursuitResults.push_back(std::move(pp));
    }
    d1.Objects.push_back(std::make_unique<TAddObjectSphere>("Ball", TArray1D{0, 0}, 1.0, 0));
    d1.Objects.push_back(
        std::make_unique<TAddObjectCylinder>("Pipe", TArray1D{0, 0}, TArray1D{1, 1}, 1.0, 1.0, 0));
    // Pipe is hidden, so the Selections panel ticks only Ball.
    d1.Objects[1]->Visible = 0;
    // Two colour and size sets are listed as "Colors and sizes 0" and "Colors and sizes 1".
    d1.ColorSizeSets.assign(2, TArray2I{});

    TMap& m1 = AddMap(d1, "M1", true, 4);
    m1.GridType = gtHexagonal;
    m1.Lambda = 0.5;
    m1.Mu = 2;
    m1.ViewType = kViewPursuit;
    // With three fixed views before the pursuit rows, PPIndex 1 puts the views list on row 4,
    // "PP1".
    m1.PPIndex = 1;
    // The panel shows Axes[0] and Axes[1] as the combo indices: 1 for cbpAxis1 and 0 for cbpAxis2.
    m1.Axes = {1, 0, 1};
    m1.Projector = 1;
    m1.VisMap->Orthogonal = 0;
    m1.VisMap->ShowAxisY = 0;
    m1.ColoringMode = 1002;
    m1.GrayScheme = 1;
    m1.Discrete = 1;
    m1.Smoothness = 3;
    m1.CorrRadius = 0.5;
    // Shown on the tbRelief slider as 35.
    m1.Relief = 0.35;
    // The upper bounds of the tones appear in sgTints as 25, 50, 75 and 100.
    m1.Tones = {{0, 0.25, 0, 0}, {0.25, 0.5, 0, 0}, {0.5, 0.75, 0, 0}, {0.75, 1, 1, 1}};
    // Field indices of t1 (x, name, n), so x and n are ticked among the marks.
    m1.LabelFields = {0, 2};
    m1.TimeSeries = 1;
    // These visibilities are read back by the drawing boxes: data on, net nodes off, net lines on,
    // colorings on and selections off.
    m1.Layers[0]->SetVisible(1);
    m1.Layers[1]->Points->Visible = 0;
    m1.Layers[1]->Lines->Visible = 1;
    m1.Layers[2]->SetVisible(1);
    m1.Layers[3]->SetVisible(0);
    // M2 is never given elasticities; its model Lambda stays 0.0, while the panel shows 1.0.
    AddMap(d1, "M2", false, 2);
    d1.CurrentMap = 0;

    a.CurrentTable = 1;
    TData& d2 = a.AddData("D2");
    d2.FieldNames = {"p", "q"};
    d2.Dimension = 2;
    TMap& m3 = AddMap(d2, "M3", true, 4);
    m3.GridType = gtCircle;
    m3.Lambda = 5;
    m3.Mu = 0.1;
    m3.ViewType = kViewComponents;
    m3.ColoringMode = 111;
    m3.LabelFields = {1};
    m3.Layers[0]->SetVisible(0);
    m3.Layers[1]->Points->Visible = 1;
    m3.Layers[1]->Lines->Visible = 0;
    // Table 0 and data set 0 are made current again, so the panels open on t1 and D1.
    a.CurrentTable = 0;
    a.CurrentData = 0;
    Project->AddScript("B");
    Project->CurrentScript = 0;
    // The tree is rebuilt, so the paths used by the tests go through the rebuilt captions "Script
    // A", "Datasets" and "Selections".
    w_->BuildObjectTree();
  }

  TScript& ScriptA() { return *Project->Scripts[0]; }
  // Map `map` of data set `data` of script A.
  TMap& MapOf(int data, int map) {
    return *ScriptA().DataSets[static_cast<size_t>(data)]->Maps[static_cast<size_t>(map)];
  }

private slots:
  void init() {
    QDir::setCurrent(dir_.path());
    w_ = std::make_unique<TfrmMainWnd>();
    w_->show();
    // Waits until the window is on screen, so the visibility and geometry checks see real values.
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    tv_ = Find<TETreeView>("tvObjects");
  }
  void cleanup() { w_.reset(); }

  void panelsCarryTheirTagsAndControls() {
    // Each page of pObjMeth and its Tag; these are the values ShownPanelTag takes when the page is
    // shown.
    const std::pair<const char*, int> panels[] = {
        {"sbScripts", 1}, {"sbTables", 2}, {"sbTable", 3},   {"sbDatum", 4},  {"sbData", 5},
        {"sbMaps", 6},    {"sbGrid", 7},   {"sbColoring", 8}, {"sbSelect", 9}};
    for (const auto& [name, tag] : panels) {
      auto* p = Find<QScrollArea>(name);
      QVERIFY(p != nullptr);
      QCOMPARE(p->property("Tag").toInt(), tag);
    }
    // Captions of the check boxes and the Tags they pass to EnableSB.
    const struct {
      const char* name;
      const char* text;
      int tag;
      bool checked;
    } boxes[] = {{"cbpAll", "Not draw all", 0, false},   {"cbpColorings", "Colorings", 8, false},
                 {"cbpGrid", "Net lines", 62, true},     {"cbpNode", "Net nodes", 61, true},
                 {"cbpData", "Datas", 71, true},         {"cbX", "Axis X", 10, true},
                 {"cbY", "Axis Y", 11, true},            {"cbZ", "Axis Z", 12, true},
                 {"cbpSelect", "Selections", 9, false},  {"cbScripts", "", 1, true},
                 {"cbTables", "", 2, true},              {"cbTable", "", 3, true},
                 {"cbDatum", "", 4, true},               {"cbData", "", 5, true},
                 {"cbGrid", "", 6, true},                {"cbDataPoint", "", 72, true},
                 {"cbColoring", "Colorings ", 8, false}, {"cbSelect", "", 9, false}};
    for (const auto& b : boxes) {
      auto* box = Find<QCheckBox>(b.name);
      QVERIFY(box != nullptr);
      QCOMPARE(box->text(), QString(b.text));
      QCOMPARE(box->property("Tag").toInt(), b.tag);
      QCOMPARE(box->isChecked(), b.checked);
    }
    const std::pair<const char*, const char*> texts[] = {
        {"sbAddScript", "Add script"},       {"sbDelScript", "Delete script"},
        {"sbRunScript", "Run script"},       {"sbStopScript", "Interrupt"},
        {"sbEditScript", "Edit script"},     {"sbAddTable", "Add table"},
        {"sbDelTable", "Delete table"},      {"sbAcceptData", "Create dataset"},
        {"sbAddField", "Add field"},         {"sbTableStructure", "Table structure"},
        {"sbDelField", "Delete field"},      {"cbLogNorm", "On logarithm"},
        {"cbHypTanNorm", "On hyperbolic tangent"}, {"cbUnitIntNorm", "On (-1;1) diapason"},
        {"cbSigNorm", "On standart deviation"},    {"cbIncGaps", "Exclude gaps"},
        {"sbmPropData", "Dataset properties"},     {"sbmDelData", "Delete dataset"},
        {"sbmAddMap", "Add map"},            {"sbmDelMap", "Delete map"},
        {"sbmAutoMap", "Autosetting"},       {"sbmInit", "Initialize map"},
        {"sbAutoMap", "Autosetting..."},     {"sbFlatTuning", "FlatTuning"},
        {"sbnStart", "Adjust map"},          {"sbnStop", "Interrupt"},
        {"sbExtrapOk", "+"},                 {"sbExtrapMin", "--"},
        {"SpeedButton7", "+"},               {"cbTimeSer", "Datapoints as timeseries"},
        {"cbTaxonSize", "Node size"},        {"sbcOk", "Apply"},
        {"Button1", "Select prop..."},       {"sbSaveSel", "Save this set to file"},
        {"sbRememberSel", "Remember current celection"},
        {"sbLoadSelFromFile", "Load Colors and Sizes table"}};
    for (const auto& [name, text] : texts) {
      auto* b = Find<QAbstractButton>(name);
      QVERIFY2(b != nullptr, name);
      QCOMPARE(b->text(), QString(text));
    }
    const std::pair<const char*, const char*> groups[] = {
        {"gbScripts", " Scripts "},         {"gbTables", "     Tables "},
        {"gbTableFields", "     Table fields "}, {"gbDatasets", "     Datasets: "},
        {"gbMaps", "     Maps: "},          {"gbGrid", "     Datapoints "},
        {"gbViewType", " Views "},          {"SelectAxis", "Choosing axes"},
        {"gbParameters", "Parameters:"},    {"gbDrawing", "Parameters of drawing"},
        {"gbColoringParams", "Parameters of coloring"}, {"gbObjects", " Objects "},
        {"gbColorSizes", " Color and sizes "}, {"gbMarks", " Marks "},
        {"gbAdapt", " Adaptation  "},       {"gbExtrapolation", "Formula"}};
    for (const auto& [name, title] : groups) QCOMPARE(Find<QGroupBox>(name)->title(), QString(title));
    // Every header box leaves the words of its caption readable.
    const std::pair<const char*, const char*> headers[] = {
        {"cbScripts", "gbScripts"}, {"cbTables", "gbTables"}, {"cbTable", "gbTableFields"},
        {"cbDatum", "gbDatasets"},  {"cbData", "gbMaps"},     {"cbDataPoint", "gbGrid"}};
    for (const auto& [box, group] : headers) {
      auto* g = Find<QGroupBox>(group);
      QVERIFY2(Find<QCheckBox>(box)->parentWidget() == g, box);
      // The header box sits in the group's title row, and the caption must start to the right of
      // it; the titles with leading spaces leave that room.
      QVERIFY2(HeaderCaptionRect(*g).left() > Find<QCheckBox>(box)->geometry().right(), box);
    }
    QCOMPARE(ComboItems(Find<QComboBox>("cbGridType")),
             (QStringList{"Rectangular", "Spherical", "Hexagonal", "Toroidal", "Circle"}));
    QCOMPARE(ComboItems(Find<QComboBox>("cbProjectorType")),
             (QStringList{"In closest point", "In closest node"}));
    QCOMPARE(ComboItems(Find<QComboBox>("cbView")), (QStringList{"Perspective", "Orthogonal"}));
    QCOMPARE(ComboItems(Find<QComboBox>("cbAdapt")), (QStringList{"No", "Linear fractal growth"}));
    auto* pages = Find<QTabWidget>("pcMap");
    QCOMPARE(pages->count(), 4);
    const char* pageTitles[] = {"Creation", "  EM", " SOM", "Interpolation/Extrapolation"};
    for (int i = 0; i < 4; ++i) QCOMPARE(pages->tabText(i), QString(pageTitles[i]));
    // The SOM page is disabled.
    QVERIFY(!pages->isTabEnabled(2));
    auto* sl = Find<QSlider>("sl");
    QCOMPARE(sl->minimum(), -100);
    QCOMPARE(sl->maximum(), 40);
    // The slider's range and starting value before any map is shown.
    QCOMPARE(sl->value(), -46);
    QCOMPARE(Find<QSlider>("sm")->property("Tag").toInt(), 1);
    // The label shows a comma as its decimal sign.
    QCOMPARE(Find<QLabel>("lA")->text(), QString("0,00000000000"));
    QStringList popup;
    // Separators are left out; the other actions are listed as objectName=text.
    for (QAction* a : w_->pmField()->actions())
      if (!a->isSeparator()) popup << a->objectName() + "=" + a->text();
    QCOMPARE(popup, (QStringList{"miCheck=Mark", "miUnCheck=Clear marks", "miInvCheck=Invert marks",
                                 "miSelect=Select all", "miUnSelect=Clear selection",
                                 "miInvSelect=Invert selection"}));
    QCOMPARE(w_->popMenuMark()->actions().at(0)->text(), QString("Write selected to file"));
    // Multiple selection is what lets the field test select three fields at once.
    QVERIFY(Find<TECheckListBox>("clbFields")->MultiSelect());
  }

  // Selecting each kind of node shows its panel, filled from that object.
  void selectingAnObjectShowsItsPanelFilled() {
    MakeProject();
    // path is the node to select, tag and panel are the panel expected, and check tests what that
    // panel was filled with.
    const struct Case {
      QStringList path;
      int tag;
      const char* panel;
      std::function<void()> check;
    } cases[] = {
        {{"Script A"}, 1, "sbScripts",
         [&] {
           QCOMPARE(Items(Find<QListWidget>("clbProject")), (QStringList{"A", "B"}));
           QCOMPARE(Find<TECheckListBox>("clbProject")->ItemIndex(), 0);
         }},
        {{"Script A", "Tables"}, 2, "sbTables",
         [&] {
           QCOMPARE(Items(Find<QListWidget>("lbTable")), (QStringList{"t1.tvt", "t2.tvt"}));
           QCOMPARE(Find<QListWidget>("lbTable")->currentRow(), 0);
         }},
        {{"Script A", "Tables", "t2.tvt"}, 3, "sbTable",
         [&] {
           auto* l = Find<TECheckListBox>("clbFields");
           QCOMPARE(Items(l), (QStringList{"p", "q"}));
           // With no field clicked, the normalisation group shows the placeholder title.
           QCOMPARE(Find<QGroupBox>("gbFieldNorm")->title(), QString("Field normal. : ..."));
         }},
        {{"Script A", "Tables", "t1.tvt"}, 3, "sbTable",
         [&] {
           auto* l = Find<TECheckListBox>("clbFields");
           QCOMPARE(Items(l), (QStringList{"x", "name", "n"}));
           // The string field is listed but cannot be ticked.
           QVERIFY(l->ItemEnabled(0) && !l->ItemEnabled(1) && l->ItemEnabled(2));
         }},
        {{"Script A", "Datasets"}, 4, "sbDatum",
         [&] {
           QCOMPARE(Items(Find<QListWidget>("clbData")), (QStringList{"D1", "D2"}));
           QCOMPARE(Find<TECheckListBox>("clbData")->ItemIndex(), 0);
         }},
        {{"Script A", "Datasets", "D2"}, 5, "sbData",
         [&] {
           QCOMPARE(Items(Find<QListWidget>("clbMaps")), (QStringList{"M3"}));
           QCOMPARE(Find<TECheckListBox>("clbMaps")->ItemIndex(), 0);
         }},
        {{"Script A", "Datasets", "D1"}, 5, "sbData",
         [&] { QCOMPARE(Items(Find<QListWidget>("clbMaps")), (QStringList{"M1", "M2"})); }},
        {{"Script A", "Datasets", "D1", "M1"}, 6, "sbMaps",
         [&] {
           QCOMPARE(Find<TESpinEdit>("eLambda")->Value(), 0.5);
           QCOMPARE(Find<TESpinEdit>("eMu")->Value(), 2.0);
           QCOMPARE(Find<QSlider>("sl")->value(), -39);
           QCOMPARE(Find<QComboBox>("cbGridType")->currentText(), QString("Hexagonal"));
           QVERIFY(Find<QAbstractButton>("sbnStart")->isEnabled());
         }},
        {{"Script A", "Datasets", "D1", "M1", "Datasets"}, 7, "sbGrid",
         [&] {
           QCOMPARE(Items(Find<QListWidget>("lbViewType")),
                    (QStringList{"On coordinate plane", "On principal components",
                                 "In internal coordinates", "PP0 Projection Pursuit",
                                 "PP1 Projection Pursuit"}));
           QCOMPARE(Find<QListWidget>("lbViewType")->currentRow(), 4);
           // One entry for each dimension of D1, which is 2.
           QCOMPARE(ComboItems(Find<QComboBox>("cbpAxis1")), (QStringList{"1", "2"}));
           QCOMPARE(Find<QComboBox>("cbpAxis1")->currentIndex(), 1);
           QCOMPARE(Find<QComboBox>("cbpAxis2")->currentIndex(), 0);
           QVERIFY(Find<QGroupBox>("SelectAxis")->isVisible());
           QCOMPARE(Find<QComboBox>("cbProjectorType")->currentIndex(), 1);
           QCOMPARE(Find<QComboBox>("cbView")->currentText(), QString("Perspective"));
           QVERIFY(Find<QCheckBox>("cbTimeSer")->isChecked());
           QVERIFY(Find<QCheckBox>("cbpData")->isChecked());
           QVERIFY(!Find<QCheckBox>("cbpNode")->isChecked());
           QVERIFY(Find<QCheckBox>("cbpGrid")->isChecked());
           QVERIFY(Find<QCheckBox>("cbpColorings")->isChecked());
           QVERIFY(!Find<QCheckBox>("cbpSelect")->isChecked());
           QVERIFY(Find<QCheckBox>("cbX")->isChecked());
           QVERIFY(!Find<QCheckBox>("cbY")->isChecked());
           QVERIFY(Find<QCheckBox>("cbDataPoint")->isVisible());
         }},
        {{"Script A", "Datasets", "D1", "M1", "Colorings"}, 8, "sbColoring",
         [&] {
           auto* tv = Find<TETreeView>("tvLayers");
           QTreeWidgetItem* fields = tv->topLevelItem(0);
           QCOMPARE(fields->childCount(), 2);
           QCOMPARE(fields->child(1)->text(0), QString("n"));
           // The coloring node for field n carries the map's ColoringMode, 1002, and is the one
           // selected.
           QCOMPARE(TETreeView::SelectedIndex(fields->child(1)), 1002);
           QCOMPARE(tv->Selected(), fields->child(1));
           QVERIFY(fields->isExpanded());
           QCOMPARE(Find<TESpinEdit>("seSmooth")->Value(), 3.0);
           QCOMPARE(Find<TESpinEdit>("seRadCor")->Value(), 0.5);
           QCOMPARE(Find<QComboBox>("cbPalette")->currentText(), QString("Discrete"));
           QCOMPARE(Find<QComboBox>("cbColorScheme")->currentText(), QString("Gray"));
           QCOMPARE(Find<TESpinEdit>("seTintNumber")->Value(), 4.0);
           QCOMPARE(Find<QSlider>("tbRelief")->value(), 35);
           auto* grid = Find<QTableWidget>("sgTints");
           QCOMPARE(grid->rowCount(), 4);
           QStringList bounds;
           for (int i = 0; i < 4; ++i) bounds << grid->item(i, 0)->text();
           QCOMPARE(bounds, (QStringList{"25", "50", "75", "100"}));
           QVERIFY(Find<QCheckBox>("cbColoring")->isChecked());
           // Filling the coloring panel leaves its layer tree armed.
           QCOMPARE(LayerTreeArmed, std::uint8_t{1});
         }},
        {{"Script A", "Datasets", "D1", "M1", "Selections"}, 9, "sbSelect",
         [&] {
           auto* marks = Find<TECheckListBox>("cbFieldLabel");
           QCOMPARE(Items(marks), (QStringList{"x", "name", "n"}));
           QCOMPARE(Ticked(marks), (QStringList{"x", "n"}));
           auto* objects = Find<TECheckListBox>("cbAdditionalObjects");
           QCOMPARE(Items(objects), (QStringList{"Ball", "Pipe"}));
           QCOMPARE(Ticked(objects), (QStringList{"Ball"}));
           QCOMPARE(Items(Find<QListWidget>("cbSelections")),
                    (QStringList{"Colors and sizes 0", "Colors and sizes 1"}));
         }},
    };
    for (const Case& c : cases) {
      Select(c.path);
      QCOMPARE(ShownPanelTag, c.tag);
      QCOMPARE(ShownPanel(), QString(c.panel));
      c.check();
      // A failed QCOMPARE inside check returns only from the lambda and the loop goes on, so this
      // names the path where it happened.
      if (QTest::currentTestFailed()) qWarning() << "at" << c.path.join("/");
    }
  }

  // Which menus, items and tool bars exist, object by object.
  void menusFollowTheObjects() {
    // what names the state in a failure message, make changes the model, and shown lists the items
    // expected visible.
    struct State {
      const char* what;
      std::function<void()> make;
      QStringList shown;  // of the items below
    };
    // The menus, items and tool bars that are checked; each state's expected visibility is
    // compared against this list.
    const char* items[] = {"mScript", "mData", "mMap", "mWindow", "miClose", "miScriptAdd",
                           "miScriptDelete", "miAddTable", "miDeleteTable", "miCreateDataset",
                           "miDeleteDataset", "N46", "miLoadData", "Loadobjects1", "miStatistics",
                           "miAnalysisOfObjects", "miMapInitialize", "miMapAdjust", "N50",
                           "miMapInterrupt", "miMapDelete", "miMapProperties",
                           "tbTable", "tbAutoMap", "tbMap"};
    // A menu is visible through its menuAction and a tool bar through itself; anything else is
    // looked up as an action.
    auto visible = [&](const char* name) {
      if (auto* m = w_->findChild<QMenu*>(name)) return m->menuAction()->isVisible();
      if (auto* b = w_->findChild<QToolBar*>(name)) return b->isVisible();
      return Find<QAction>(name)->isVisible();
    };
    // The expected sets build on one another, as the states do.
    const QStringList withProject{"mScript", "mWindow", "miClose", "miScriptAdd", "miLoadData",
                                  "Loadobjects1"};
    const QStringList withScript = withProject + QStringList{"miScriptDelete", "miAddTable"};
    const QStringList withTable =
        withScript + QStringList{"mData", "miDeleteTable", "miCreateDataset", "tbTable"};
    const QStringList withData =
        withTable + QStringList{"mMap", "miDeleteDataset", "N46", "miStatistics",
                                "miAnalysisOfObjects", "tbAutoMap"};
    const QStringList withMap = withData + QStringList{"miMapInitialize"};
    const QStringList withGrid =
        withMap + QStringList{"miMapAdjust", "N50", "miMapInterrupt", "miMapDelete",
                              "miMapProperties"};
    // Each make builds on what the states before it left behind, so their order matters: the data
    // set needs the table, and the grid needs the map.
    const State states[] = {
        {"no project", [] {}, {}},
        {"project", [&] { w_->Add(0); }, withProject},
        {"script", [&] { Project->AddScript("S"); }, withScript},
        {"table",
         [&] { Project->Scripts[0]->AddTable(Table("t.tvt", {{"x", ftFloat}})); },
         withTable},
        {"data set", [&] { Project->Scripts[0]->AddData("D"); }, withData},
        {"map without grid", [&] { AddMap(*Project->Scripts[0]->DataSets[0], "M", false, 4); },
         withMap},
        {"map with grid",
         [&] {
           Project->Scripts[0]->DataSets[0]->Maps[0]->Grid = std::make_unique<TRectangularGrid>();
         },
         withGrid},
    };
    const char* drawing[] = {"cbpNode", "cbpGrid", "cbpColorings", "cbpSelect"};
    for (const State& s : states) {
      s.make();
      w_->UpdateMenus();
      QStringList shown;
      for (const char* item : items)
        if (visible(item)) shown << item;
      // The expected list keeps the order of items, so it can be compared directly with shown.
      QStringList expected;
      for (const char* item : items)
        if (s.shown.contains(item)) expected << item;
      QVERIFY2(shown == expected, qPrintable(QString("%1: %2").arg(s.what, shown.join(","))));
      // Saving is on only with a project, and the table and automatic map actions are checked only
      // while there is a current table or data set.
      QCOMPARE(Find<QAction>("tbbSave")->isEnabled(), Project != nullptr);
      QCOMPARE(Find<QAction>("NTable")->isChecked(), CurTable != nullptr);
      QCOMPARE(Find<QAction>("NAutoMap")->isChecked(), CurDataset != nullptr);
      // The net and layer drawing boxes can only be used once the current map has a grid.
      if (CurMap != nullptr)
        for (const char* box : drawing)
          QCOMPARE(Find<QCheckBox>(box)->isEnabled(), CurMap->Grid != nullptr);
      // Without a map window or a table window the Window commands are off.
      for (const char* a : {"tbbCascade", "miCascade", "miTableMap", "NMinAll", "NClose"})
        QVERIFY(!Find<QAction>(a)->isEnabled());
    }
  }

  // Ticking a field and its normalisation boxes change the flags of that
  // field of the current table and nothing else.
  void fieldMarksAndNormalisationEditTheTableFlags() {
    MakeProject();
    TScript& a = ScriptA();
    Select({"Script A", "Tables", "t1.tvt"});
    // Copies taken before any edit; each step below changes only the entries it expects and
    // compares the whole arrays.
    const TArray2B use = a.UseFlags, log = a.LogFlags, sig = a.SigFlags, tanh = a.HypTanFlags,
                   unit = a.UnitIntFlags;
    const TArray1B dataUse = a.DataSets[0]->UseFlags;
    auto* list = Find<TECheckListBox>("clbFields");

    // The user ticks "n": used and standardised.
    list->item(2)->setCheckState(Qt::Checked);
    // Row 0 is table t1 and column 2 is field n, so ticking n sets use[0][2] and sig[0][2].
    TArray2B wantUse = use, wantSig = sig;
    wantUse[0][2] = 1;
    wantSig[0][2] = 1;
    QCOMPARE(a.UseFlags, wantUse);
    QCOMPARE(a.SigFlags, wantSig);

    // Standardisation of "n" switched off by its box stays off when "x" is
    // ticked afterwards.
    ClickField(list, 2);
    QVERIFY(Find<QCheckBox>("cbSigNorm")->isChecked());
    Find<QCheckBox>("cbSigNorm")->click();
    wantSig[0][2] = 0;
    QCOMPARE(a.SigFlags, wantSig);
    // Ticking x sets x's own flags and leaves n's standardisation off.
    list->item(0)->setCheckState(Qt::Checked);
    wantUse[0][0] = 1;
    wantSig[0][0] = 1;
    QCOMPARE(a.UseFlags, wantUse);
    QCOMPARE(a.SigFlags, wantSig);

    // The string field cannot be ticked, by the popup neither.
    QVERIFY(!list->ItemEnabled(1));
    // With all fields selected, Mark ticks only what can be ticked; x and n were already used, so
    // the use flags do not change.
    w_->miSelectClick();
    w_->miCheckClick();
    QCOMPARE(a.UseFlags, wantUse);
    QVERIFY(!list->Checked(1));

    // Three fields selected and "On logarithm" ticked: their logarithm flags.
    w_->miSelectClick();
    list->SetSelected(1, true);
    QCOMPARE(list->SelCount(), 3);
    // The click refills the normalisation group for the selection, whose title now speaks of
    // several fields.
    w_->clbFieldsClick();
    QCOMPARE(Find<QGroupBox>("gbFieldNorm")->title(), QString("Normalizing selected fields"));
    Find<QCheckBox>("cbLogNorm")->click();
    TArray2B wantLog = log;
    // The logarithm box sets the flag on every selected field, the string field included.
    wantLog[0] = {1, 1, 1};
    QCOMPARE(a.LogFlags, wantLog);

    // One field clicked: its name and flags.
    ClickField(list, 2);
    QCOMPARE(list->SelCount(), 1);
    QCOMPARE(Find<QGroupBox>("gbFieldNorm")->title(), QString("Normalizing field : n"));
    QVERIFY(Find<QCheckBox>("cbLogNorm")->isChecked());
    QVERIFY(!Find<QCheckBox>("cbSigNorm")->isChecked());

    // "Clear marks" on the selected field and "Invert marks" on all.
    w_->miUnCheckClick();
    // Clear marks acts on the selected field n only.
    wantUse[0][2] = 0;
    QCOMPARE(a.UseFlags, wantUse);
    w_->miSelectClick();
    w_->miInvCheckClick();
    // Before the inversion, x = 1, name = 0 and n = 0. Invert gives x 0 and n 1, and name stays 0
    // because it cannot be ticked: {0, 0, 1}.
    wantUse[0] = {0, 0, 1};
    QCOMPARE(a.UseFlags, wantUse);

    // Nothing else moved: the other table's flags, the other steps, the data set.
    QCOMPARE(a.UseFlags[1], use[1]);
    QCOMPARE(a.SigFlags[1], sig[1]);
    QCOMPARE(a.LogFlags[1], log[1]);
    QCOMPARE(a.HypTanFlags, tanh);
    QCOMPARE(a.UnitIntFlags, unit);
    QCOMPARE(a.DataSets[0]->UseFlags, dataUse);

    // A refill shows the flags as they now are, field 0's boxes included.
    Select({"Script A", "Tables", "t2.tvt"});
    Select({"Script A", "Tables", "t1.tvt"});
    QCOMPARE(Ticked(list), (QStringList{"n"}));
    QVERIFY(Find<QCheckBox>("cbLogNorm")->isChecked());
    QCOMPARE(a.UseFlags, wantUse);
  }

  // Switching between data sets and maps always shows the values of the
  // object now current, and the refills leave the model as it was.
  void switchingObjectsNeverShowsTheOthersValues() {
    MakeProject();
    const QStringList m1{"Script A", "Datasets", "D1", "M1"};
    const QStringList m3{"Script A", "Datasets", "D2", "M3"};
    const QStringList m2{"Script A", "Datasets", "D1", "M2"};
    auto* views = Find<QListWidget>("lbViewType");
    auto* tv = Find<TETreeView>("tvLayers");
    auto* marks = Find<TECheckListBox>("cbFieldLabel");
    // Two rounds, so each panel is refilled after the other map's values had been shown in it.
    for (int round = 0; round < 2; ++round) {
      Select(m1 + QStringList{"Datasets"});
      QCOMPARE(views->count(), 5);
      QCOMPARE(views->currentRow(), 4);
      QVERIFY(!Find<QCheckBox>("cbpNode")->isChecked());
      Select(m3 + QStringList{"Datasets"});
      // D2 has no pursuit results, so it has only the three fixed views; M3's components view is
      // row 1.
      QCOMPARE(views->count(), 3);
      QCOMPARE(views->currentRow(), 1);
      QCOMPARE(ComboItems(Find<QComboBox>("cbpAxis1")), (QStringList{"1", "2"}));
      QVERIFY(!Find<QCheckBox>("cbpData")->isChecked());
      // M3's data layer is off, so neither data box is ticked.
      QVERIFY(!Find<QCheckBox>("cbDataPoint")->isChecked());
      QVERIFY(Find<QCheckBox>("cbpNode")->isChecked());
      QVERIFY(!Find<QCheckBox>("cbpGrid")->isChecked());
      QVERIFY(!Find<QCheckBox>("cbTimeSer")->isChecked());

      Select(m1 + QStringList{"Colorings"});
      QCOMPARE(tv->Selected()->text(0), QString("n"));
      QCOMPARE(Find<QComboBox>("cbColorScheme")->currentIndex(), 1);
      Select(m3 + QStringList{"Colorings"});
      // The field nodes come from D2's own fields, p first.
      QCOMPARE(tv->topLevelItem(0)->child(0)->text(0), QString("p"));
      QCOMPARE(TETreeView::SelectedIndex(tv->Selected()), 111);
      QCOMPARE(Find<QComboBox>("cbColorScheme")->currentIndex(), 0);
      QCOMPARE(Find<QComboBox>("cbPalette")->currentIndex(), 0);
      QCOMPARE(Find<TESpinEdit>("seTintNumber")->Value(), 5.0);

      Select(m1 + QStringList{"Selections"});
      QCOMPARE(Ticked(marks), (QStringList{"x", "n"}));
      Select(m3 + QStringList{"Selections"});
      QCOMPARE(Items(marks), (QStringList{"p", "q"}));
      // M3's LabelFields {1} ticks q.
      QCOMPARE(Ticked(marks), (QStringList{"q"}));
      // D2 has no objects and no colour and size sets.
      QCOMPARE(Items(Find<QListWidget>("cbAdditionalObjects")), QStringList{});
      QCOMPARE(Items(Find<QListWidget>("cbSelections")), QStringList{});

      Select(m1);
      QCOMPARE(Find<TESpinEdit>("eLambda")->Value(), 0.5);
      QCOMPARE(Find<QComboBox>("cbGridType")->currentText(), QString("Hexagonal"));
      Select(m3);
      QCOMPARE(Find<TESpinEdit>("eLambda")->Value(), 5.0);
      QCOMPARE(Find<TESpinEdit>("eMu")->Value(), 0.1);
      QCOMPARE(Find<QSlider>("sm")->value(), -23);
      QCOMPARE(Find<QComboBox>("cbGridType")->currentText(), QString("Circle"));
      // A map never initialised shows the elasticities a new map starts from.
      Select(m2);
      QCOMPARE(Find<TESpinEdit>("eLambda")->Value(), 1.0);
      QCOMPARE(Find<QComboBox>("cbGridType")->currentText(), QString("Rectangular"));
    }
    // The model is as it was made.
    TMap& a = MapOf(0, 0);
    QCOMPARE(a.Lambda, 0.5);
    QCOMPARE(a.Mu, 2.0);
    QCOMPARE(a.LabelFields, (TArray1I{0, 2}));
    QCOMPARE(a.ColoringMode, 1002);
    QCOMPARE(int(a.Layers[1]->Points->Visible), 0);
    QCOMPARE(int(a.Layers[3]->Visible), 0);
    QCOMPARE(a.VisMap->AxisColorX, TColor{0});
    TMap& c = MapOf(1, 0);
    QCOMPARE(c.Lambda, 5.0);
    QCOMPARE(c.LabelFields, (TArray1I{1}));
    QCOMPARE(int(c.Layers[0]->Visible), 0);
    QCOMPARE(MapOf(0, 1).Lambda, 0.0);
  }

  // The drawing boxes switch the layers of the current map.
  void drawingBoxesSwitchLayers() {
    MakeProject();
    Select({"Script A", "Datasets", "D1", "M1", "Datasets"});
    TMap& m = MapOf(0, 0);
    TLayer& l0 = *m.Layers[0];
    TLayer& net = *m.Layers[1];
    // box is the check box to click, and state reads the model value it switches.
    const struct {
      const char* box;
      std::function<int()> state;
    } cases[] = {
        {"cbpData", [&] { return int(l0.Visible); }},
        {"cbDataPoint", [&] { return int(l0.Visible); }},
        {"cbpNode", [&] { return int(net.Points->Visible); }},
        {"cbpGrid", [&] { return int(net.Lines->Visible); }},
        {"cbpColorings", [&] { return int(m.Layers[2]->Visible); }},
        {"cbX", [&] { return int(m.VisMap->ShowAxisX); }},
        {"cbZ", [&] { return int(m.VisMap->ShowAxisZ); }},
    };
    for (const auto& c : cases) {
      auto* box = Find<QCheckBox>(c.box);
      // Two clicks switch the box off and back on, and after each one the model must follow the
      // box.
      for (int i = 0; i < 2; ++i) {
        box->click();
        QVERIFY2(c.state() == (box->isChecked() ? 1 : 0), c.box);
      }
    }
    // "Datas" and the header box of the data points go together.
    Find<QCheckBox>("cbpData")->click();
    QCOMPARE(Find<QCheckBox>("cbDataPoint")->isChecked(), Find<QCheckBox>("cbpData")->isChecked());
    // The axis box hands its colour to the view.
    Find<QCheckBox>("cbX")->click();
    QCOMPARE(m.VisMap->AxisColorX, TColor{0x0000FF});

    // "Not draw all" hides every layer and brings back what the boxes say.
    Find<QCheckBox>("cbpAll")->click();
    // Net lines go off too, though they belong to a layer of their own.
    for (const auto& l : m.Layers) QCOMPARE(int(l->Visible), 0);
    QCOMPARE(int(net.Lines->Visible), 0);
    Find<QCheckBox>("cbpAll")->click();
    // The second click restores each layer from its box, not from what it was before.
    auto on = [&](const char* box) { return Find<QCheckBox>(box)->isChecked() ? 1 : 0; };
    QCOMPARE(int(l0.Visible), on("cbpData"));
    QCOMPARE(int(net.Points->Visible), on("cbpNode"));
    QCOMPARE(int(net.Lines->Visible), on("cbpGrid"));
    QCOMPARE(int(m.Layers[2]->Visible), on("cbpColorings"));
    QCOMPARE(int(m.Layers[3]->Visible), on("cbpSelect"));

    // The header boxes switch a panel's list and buttons, clicked where
    // they are seen: nothing lies over them.
    for (const char* name : {"cbScripts", "cbTables", "cbTable", "cbDatum", "cbData", "cbDataPoint"}) {
      auto* box = Find<QCheckBox>(name);
      // The header box's group; the loop below goes up to the enclosing scroll area to find the
      // panel's Tag and show that panel.
      QWidget* group = box->parentWidget();
      QWidget* panel = group;
      while (panel != nullptr && qobject_cast<QScrollArea*>(panel) == nullptr) panel = panel->parentWidget();
      w_->SetObjPanel(panel->property("Tag").toInt());
      // Gives the shown panel time to be laid out before its geometry is read.
      QTest::qWait(20);
      const QPoint centre = box->geometry().center();
      // The box geometry is in the group's coordinates, so childAt at its centre finds the box
      // only if no sibling covers that point.
      QCOMPARE(group->childAt(centre), static_cast<QWidget*>(box));
    }
    w_->SetObjPanel(1);
    // A real mouse click on the box unticks it and disables the scripts list.
    QTest::mouseClick(Find<QCheckBox>("cbScripts"), Qt::LeftButton);
    QVERIFY(!Find<QCheckBox>("cbScripts")->isChecked());
    QVERIFY(!Find<QListWidget>("clbProject")->isEnabled());
    // Two clicks turn the box on and off again, and the list and the edit button end up disabled.
    Find<QCheckBox>("cbScripts")->click();
    Find<QCheckBox>("cbScripts")->click();
    QVERIFY(!Find<QListWidget>("clbProject")->isEnabled());
    QVERIFY(!Find<QAbstractButton>("sbEditScript")->isEnabled());
    Find<QCheckBox>("cbScripts")->click();
    QVERIFY(Find<QListWidget>("clbProject")->isEnabled());
    // Unticking the table header disables the normalisation boxes and "Create dataset".
    Find<QCheckBox>("cbTable")->click();
    QVERIFY(!Find<QCheckBox>("cbSigNorm")->isEnabled());
    QVERIFY(!Find<QAbstractButton>("sbAcceptData")->isEnabled());
  }

  // The maps panel's "Autosetting" runs the automatic creation of a new map:
  // it opens the automatic map creation window for the current data set.
  void autosettingButtonOfTheMapsPanelOpensTheAutomaticCreation() {
    MakeProject();
    CreateAppForms(w_.get());
    Select({"Script A", "Datasets", "D1"});
    QCOMPARE(ShownPanel(), QString("sbData"));
    // Reset, so that the button is seen to set it.
    ScriptA().DataSets[0]->AutoNewMap = 0;
    QWidget* opened = nullptr;
    // Runs inside the modal event loop the click starts. It records the active modal window and
    // closes it, so mouseClick returns.
    QTimer::singleShot(0, this, [&opened] {
      opened = QApplication::activeModalWidget();
      if (opened != nullptr) opened->close();
    });
    auto* button = Find<QPushButton>("sbmAutoMap");
    QVERIFY(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(opened, static_cast<QWidget*>(fmAutoMap));
    QCOMPARE(int(ScriptA().DataSets[0]->AutoNewMap), 1);
  }

  // A double click in a list shows the panel of the object below.
  void doubleClickInAListShowsTheNextPanel() {
    MakeProject();
    Select({"Script A", "Datasets", "D1"});
    auto* maps = Find<QListWidget>("clbMaps");
    // The signal is emitted directly for row 0, M1, which shows the maps panel.
    emit maps->itemDoubleClicked(maps->item(0));
    QCOMPARE(ShownPanelTag, 6);
    QCOMPARE(ShownPanel(), QString("sbMaps"));
  }

  // Every panel at the default window size: nothing sticks out of the
  // window, and no text is cut. The pictures are kept for a look by eye.
  void panelsFitTheDefaultWindow() {
    MakeProject();
    // The default window size; the short wait lets the layout settle.
    w_->resize(798, 608);
    QTest::qWait(50);
    const struct {
      QStringList path;
      const char* panel;
    } cases[] = {
        {{"Script A"}, "sbScripts"},
        {{"Script A", "Tables"}, "sbTables"},
        {{"Script A", "Tables", "t1.tvt"}, "sbTable"},
        {{"Script A", "Datasets"}, "sbDatum"},
        {{"Script A", "Datasets", "D1"}, "sbData"},
        {{"Script A", "Datasets", "D1", "M1"}, "sbMaps"},
        {{"Script A", "Datasets", "D1", "M1", "Datasets"}, "sbGrid"},
        {{"Script A", "Datasets", "D1", "M1", "Colorings"}, "sbColoring"},
        {{"Script A", "Datasets", "D1", "M1", "Selections"}, "sbSelect"},
    };
    QStringList failures;
    for (const auto& c : cases) {
      Select(c.path);
      auto* panel = Find<QScrollArea>(c.panel);
      QCOMPARE(ShownPanel(), QString(c.panel));
      // A panel with pages is checked page by page; any other panel is checked once.
      auto* pages = panel->findChild<QTabWidget*>();
      const int pageCount = pages != nullptr ? pages->count() : 1;
      for (int p = 0; p < pageCount; ++p) {
        if (pages != nullptr) pages->setCurrentIndex(p);
        QTest::qWait(30);
        const QString name =
            pages != nullptr ? QString("%1_%2").arg(c.panel).arg(p) : QString(c.panel);
        // A picture of the window is saved under /tmp for each panel or page.
        w_->grab().save(QString("/tmp/tessavo_panel_%1.png").arg(name));
        QWidget* view = panel->viewport();
        // A nonzero horizontal scroll range means the content is wider than the viewport.
        if (panel->horizontalScrollBar()->maximum() != 0) failures << name + " scrolls";
        for (QWidget* child : panel->widget()->findChildren<QWidget*>()) {
          // Controls hidden inside the panel, and children that open windows of their own, are
          // skipped.
          if (!child->isVisibleTo(panel->widget()) || child->window() != w_.get()) continue;
          // The parts of combo boxes and the scroll arrows of the page tabs.
          if (qobject_cast<QComboBox*>(child->parentWidget()) != nullptr ||
              qobject_cast<QTabBar*>(child->parentWidget()) != nullptr)
            continue;
          // The control's rectangle in viewport coordinates; a left edge below 0 or a right edge
          // past the width sticks out.
          const QRect r(child->mapTo(view, QPoint(0, 0)), child->size());
          const QString what = name + "/" + child->objectName();
          if (r.left() < 0 || r.right() >= view->width()) failures << what + " outside";
          // No control lies over another of the same group.
          if (!child->objectName().isEmpty() && !child->objectName().startsWith("qt_"))
            for (QWidget* other : child->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
              if (other != child && other->isVisibleTo(panel->widget()) && !other->objectName().isEmpty() &&
                  !other->objectName().startsWith("qt_") && other->objectName() < child->objectName() &&
                  other->geometry().intersects(child->geometry()) &&
                  qobject_cast<QGroupBox*>(other) == nullptr && qobject_cast<QGroupBox*>(child) == nullptr)
                failures << what + " over " + other->objectName();
          // A button or label narrower than its minimum size hint cuts its text.
          if ((qobject_cast<QAbstractButton*>(child) != nullptr ||
               qobject_cast<QLabel*>(child) != nullptr) &&
              child->width() < child->minimumSizeHint().width())
            failures << what + " cut";
        }
      }
    }
    // Every page of the map panel has its whole tab in sight.
    Select({"Script A", "Datasets", "D1", "M1"});
    QTest::qWait(30);
    const QTabBar* tabs = Find<QTabWidget>("pcMap")->tabBar();
    for (int i = 0; i < tabs->count(); ++i) {
      const QRect r = tabs->tabRect(i);
      const int text = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i));
      // Each tab's rectangle must lie inside the bar and be at least as wide as its text.
      if (r.left() < 0 || r.right() >= tabs->width() || r.width() < text)
        failures << "tab " + tabs->tabText(i) + " cut";
    }
    // Every failure is gathered first and reported together, one per line.
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
  }
};

// QTEST_MAIN makes the application and runs each private slot as a test, with init before it and
// cleanup after it.
QTEST_MAIN(PanelsTest)
#include "panels_test.moc"
