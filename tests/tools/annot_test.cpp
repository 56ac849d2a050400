// The annotation window driven as the user does over a fitted map: its
// layout and defaults, labels of selected, coloured and random records,
// "Clear" and "To table".
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <set>

#include "../workspace/confirmingprompt.h"
#include "../workspace/mapproject.h"
#include "controls/echecklistbox.h"
#include "controls/espinedit.h"
#include "core/analysis/annotate.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "tools/fmAnnot.h"
#include "ui_fmAnnot.h"
#include "ui_frmMainWnd.h"
#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/mapview.h"

using namespace tessavo;

namespace {
// Rows of the fitted fixture map. The tests below rely on records 1, 2, 4, 7 and 9 existing, and
// on random labelling covering all of them.
constexpr int kRecords = 30;
}  // namespace

// Drives the annotation form through its widgets on a real main window. Each test gets a new
// window in init and loses it in cleanup, while fmAnnot, CurDataset and frmMap are globals reached
// directly.
class AnnotTest : public QObject {
  Q_OBJECT

  testing::ConfirmingPrompt prompt_;
  std::unique_ptr<TfrmMainWnd> w_;
  Ui::fmAnnot* f_ = nullptr;

  // Builds a fitted map project of kRecords records, then checks the Annotate toolbar button and
  // fires the push-pin handler, which must show the form. qFatal aborts the whole run otherwise,
  // since every later step needs the window.
  TMap& Open() {
    TMap& m = testing::MakeFittedMapProject(*w_, kRecords, 4, 4);
    w_->Form().tbbAnnotate->setChecked(true);
    w_->tbbPushPinClick();
    if (!fmAnnot->isVisible()) qFatal("the window is not shown");
    return m;
  }

private slots:
  // CreateAppForms must run before fmAnnot is read. Prompts are sent to prompt_ and command errors
  // to the window's IgnoreException.
  void init() {
    w_ = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w_.get());
    SetComponentPrompt(&prompt_);
    f_ = &fmAnnot->Form();
    SetCommandErrorHandler([this](const QString& m) { w_->IgnoreException(m); });
    w_->resize(1000, 760);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
  }
  void cleanup() {
    // The window goes first, while prompt_ is still installed, so any prompt raised as it is
    // destroyed still reaches prompt_.
    w_.reset();
    SetComponentPrompt(nullptr);
  }

  void layoutAndDefaults() {
    Open();
    QCOMPARE(fmAnnot->windowTitle(), QString("Annotation"));
    QVERIFY(fmAnnot->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(f_->rbRand->isChecked());
    QVERIFY(f_->rbAll->isChecked());
    QCOMPARE(f_->sePerc->Value(), 50.0);
    QCOMPARE(f_->seDepth->Value(), 1.0);
    QCOMPARE(f_->seFontSize->Value(), 7.0);
    QCOMPARE(f_->seMaxLen->Value(), 50.0);
    QVERIFY(f_->sePerc->isEnabled());
    QVERIFY(!f_->cbColor->isEnabled());
    QVERIFY(f_->cbBorder->isHidden());
    QStringList fields;
    for (int i = 0; i < f_->cbFields->Count(); ++i) {
      fields << f_->cbFields->ItemText(i);
      QVERIFY(!f_->cbFields->Checked(i));
    }
    QCOMPARE(fields, (QStringList{"name", "kind", "a", "b", "c"}));
    QStringList texts;
    for (QRadioButton* r : {f_->rbAll, f_->rbMax, f_->rbMin, f_->rbMAlover, f_->rbMaloverClass}) texts << r->text();
    QCOMPARE(texts, (QStringList{"All fields", "Max values", "Min values", "Unexpected features", "Unexpexted in class"}));
    // Only the random mode enables the percentage, and only the colour mode enables the colour
    // list.
    f_->rbSelected->click();
    QVERIFY(!f_->sePerc->isEnabled());
    QVERIFY(!f_->cbColor->isEnabled());
    f_->rbColor->click();
    QVERIFY(!f_->sePerc->isEnabled());
    QVERIFY(f_->cbColor->isEnabled());
    QCOMPARE(fmAnnot->ColorList().size(), std::size_t(1));  // every row has the default fill
    // A double click inverts every check mark.
    emit f_->cbFields->itemDoubleClicked(f_->cbFields->item(0));
    for (int i = 0; i < f_->cbFields->Count(); ++i) QVERIFY(f_->cbFields->Checked(i));
    fmAnnot->grab().save("/tmp/tessavo_annot.png");
    // Closing the form also releases the Annotate toolbar button.
    f_->btClose->click();
    QVERIFY(!fmAnnot->isVisible());
    QVERIFY(!w_->Form().tbbAnnotate->isChecked());
  }

  void labelsOfSelectedAndRandomRecords() {
    TMap& m = Open();
    // No field checked: nothing is added.
    f_->btApply->click();
    QVERIFY(m.Annotations.empty());
    f_->cbFields->SetChecked(0, true);
    f_->cbFields->SetChecked(1, true);
    // Annotations keep the selection's order, 4 then 1. Each row holds the record, the default
    // font size 7, a third column and the texts of the checked fields name and kind joined by '/'.
    CurDataset->SelRecords = {4, 1};
    CurDataset->SelColors = {0, 0};
    CurDataset->SelSizes = {1, 1};
    f_->rbSelected->click();
    f_->btApply->click();
    QCOMPARE(m.Annotations, (TArray2S{{"4", "7", "N", "rec4/K1"}, {"1", "7", "N", "rec1/K1"}}));
    QCOMPARE(fmAnnot->Rows(), m.Annotations);
    // The labels are drawn over the view at their records.
    QCOMPARE(m.AnnotationLabels().size(), std::size_t(2));
    QTest::qWait(100);
    frmMap->View()->grabFramebuffer().save("/tmp/tessavo_annot_map.png");

    // All the others at random: every record ends labelled once.
    f_->rbRand->click();
    f_->sePerc->SetValue(100);
    f_->btApply->click();
    std::set<std::string> records;
    // As many distinct records as rows means no record was labelled twice, the two already
    // labelled included.
    for (const TArray1S& row : m.Annotations) records.insert(row[kAnnotRecord]);
    QCOMPARE(m.Annotations.size(), std::size_t(kRecords));
    QCOMPARE(records.size(), std::size_t(kRecords));

    // "To table", then "Clear".
    f_->btToTable->click();
    QCOMPARE(CurDataset->AddedNames, (TArray1S{"Annot"}));
    // Index 4 of the added column is record 4, whose label is rec4/K1.
    QCOMPARE(CurDataset->AddedValues[0][4], std::string("rec4/K1"));
    f_->btClear->click();
    QVERIFY(m.Annotations.empty());
    f_->btToTable->click();
    // After Clear, the added column holds one empty text per record.
    QCOMPARE(CurDataset->AddedValues[1], TArray1S(kRecords));
  }

  void labelsOfAColourNameTheLargestFields() {
    TMap& m = Open();
    TEDataSet& t = *CurDataset->Table;
    // Two records get a green fill, so the colour list holds the default and green, and index 1
    // picks green.
    t.Marks[2][TPointMark::FillColor] = 0x00FF00;
    t.Marks[7][TPointMark::FillColor] = 0x00FF00;
    t.Cells[7][3] = "";  // an empty cell never names its field
    f_->rbColor->click();
    QCOMPARE(f_->cbColor->count(), 2);
    f_->cbColor->setCurrentIndex(1);
    for (int i = 2; i < 5; ++i) f_->cbFields->SetChecked(i, true);
    f_->rbMax->click();
    // Depth 3 allows up to three field names per label: record 2 gets all of a, b and c, so two
    // separators.
    f_->seDepth->SetValue(3);
    f_->seFontSize->SetValue(9);
    f_->btApply->click();
    QCOMPARE(m.Annotations.size(), std::size_t(2));
    QCOMPARE(m.Annotations[0][kAnnotRecord], std::string("2"));
    QCOMPARE(m.Annotations[1][kAnnotRecord], std::string("7"));
    QCOMPARE(m.Annotations[0][kAnnotFontSize], std::string("9"));
    // Record 7 has values in a and c only: two names.
    QCOMPARE(QString::fromStdString(m.Annotations[1][kAnnotText]).count('/'), 1);
    QVERIFY(m.Annotations[1][kAnnotText].find('b') == std::string::npos);
    QCOMPARE(QString::fromStdString(m.Annotations[0][kAnnotText]).count('/'), 2);
  }

  // Each kind of label text in turn over the same selected records, against
  // the core's labels for the settings the controls stand for.
  void eachTextKindReachesTheCore() {
    TMap& m = Open();
    CurDataset->SelRecords = {4, 1, 9};
    CurDataset->SelColors = {0, 0, 0};
    CurDataset->SelSizes = {1, 1, 1};
    for (int i = 2; i < 5; ++i) f_->cbFields->SetChecked(i, true);
    f_->rbSelected->click();
    f_->seDepth->SetValue(2);
    f_->seFontSize->SetValue(9);
    struct Case {
      QRadioButton* button;
      TAnnotText text;
    } cases[] = {{f_->rbAll, TAnnotText::AllFields},
                 {f_->rbMax, TAnnotText::MaxValues},
                 {f_->rbMin, TAnnotText::MinValues},
                 {f_->rbMAlover, TAnnotText::Unexpected},
                 {f_->rbMaloverClass, TAnnotText::UnexpectedInClass}};
    TAnnotSettings s;
    s.Points = TAnnotPoints::Selected;
    s.Fields = {2, 3, 4};
    s.Depth = 2;
    s.FontSize = 9;
    std::vector<TArray2S> made;
    for (const Case& c : cases) {
      // Clearing first leaves only this kind's labels in the map to compare.
      f_->btClear->click();
      c.button->click();
      f_->btApply->click();
      s.Text = c.text;
      TArray2S want;
      // The expected rows come from the core, with settings built to match the controls: selected
      // records, fields a, b and c at indices 2 to 4, depth 2 and font size 9.
      QVERIFY(BuildAnnotations(*CurDataset, {}, s, want));
      QCOMPARE(m.Annotations, want);
      made.push_back(want);
    }
    // The fixture tells the largest fields from the smallest.
    QVERIFY(made[1] != made[2]);
  }
};

QTEST_MAIN(AnnotTest)
#include "annot_test.moc"
