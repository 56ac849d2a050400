/*
 * Builds an HTML page with a clickable picture of the current map's view. FormShow refills the
 * annotation combo box and both check lists with the record table's field names each time the
 * dialog is shown. Button1Click reads those choices and the area radius into a
 * THTMLViewerGenerator, checks that a map, its points and its table exist, and asks for a file
 * name. It then takes the map window's current frame as JPEG bytes and writes the page with the
 * picture beside it.
 */
#include "tools/fmHTMLView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "controls/echecklistbox.h"
#include "core/export/htmlview.h"
#include "core/numtext.h"
#include "core/io/table.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"
#include "tools/fmPSproperties.h"
#include "ui_fmHTMLViewer.h"
#include "workspace/command.h"
#include "workspace/frmMap.h"
#include "workspace/mapview.h"

namespace tessavo {

namespace {

// Collects the texts of the ticked items in list order; an empty list or no ticks gives an empty
// array.
TArray1S CheckedItems(const TECheckListBox& list) {
  TArray1S out;
  for (int i = 0; i < list.Count(); ++i)
    if (list.Checked(i)) out.push_back(list.ItemText(i).toStdString());
  return out;
}

// The picture of the view as the map window shows it now, as JPEG bytes.
QByteArray ViewPicture(const TVisMap* view) {
  // The picture must come from the map being exported, so a map window showing another map, or
  // none, is refused.
  if (frmMap == nullptr || frmMap->View() == nullptr || frmMap->View()->View() != view)
    throw TessavoError("The map window does not show the current map");
  return frmMap->View()->FramePicture("JPG");
}

}  // namespace

TfmHTMLViewer::TfmHTMLViewer(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::fmHTMLViewer>()) {
  ui_->setupUi(this);
  // A dialog frame with the system menu only, of a fixed size.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(442, 213);
  dlgSave_.Filter = QStringLiteral("HTML pages|*.html;*.htm");
  dlgSave_.DefaultExt = QStringLiteral("html");
  dlgSave_.FileName = QStringLiteral("htmlview.html");
  // The page and its picture beside it.
  dlgSave_.Writes = [](const QString& chosen) {
    // Lists both files the save writes: the chosen page and the picture file whose name
    // PictureFileFor derives from it.
    return QStringList{chosen, QString::fromStdString(PictureFileFor(chosen.toStdString()))};
  };
  // The TessavoErrors thrown by Button1Click are left to RunCommand.
  connect(ui_->Button1, &QPushButton::clicked, this, [this] { RunCommand([this] { Button1Click(); }); });
}

TfmHTMLViewer::~TfmHTMLViewer() = default;

void TfmHTMLViewer::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TfmHTMLViewer::FormShow() {
  ui_->cbMainAnnot->clear();
  ui_->clbContent->Clear();
  ui_->clbAdd->Clear();
  // All three lists get the same fields in the same order.
  if (const TEDataSet* table = RecordTable()) {
    for (const std::string& name : table->FieldNames) {
      const QString field = QString::fromStdString(name);
      ui_->cbMainAnnot->addItem(field);
      ui_->clbContent->AddItem(field);
      ui_->clbAdd->AddItem(field);
    }
  }
  if (ui_->cbMainAnnot->count() > 0) ui_->cbMainAnnot->setCurrentIndex(0);
}

void TfmHTMLViewer::Button1Click() {
  GetCurrentObjects();
  if (CurMap == nullptr || !CurMap->VisMap || CurDataset == nullptr)
    throw TessavoError("There is no current map");
  THTMLViewerGenerator g;
  g.DescriptionFields = CheckedItems(*ui_->clbContent);
  g.AdditionalFields = CheckedItems(*ui_->clbAdd);
  const std::string radius = ui_->eAreaRadius->text().toStdString();
  // Surrounding spaces are trimmed, so " 12 " gives 12; "-3" and "abc" are both refused below.
  const std::optional<std::int32_t> r = ParseInt32(TrimText(radius));
  if (!r || *r < 0) throw TessavoError("The area radius \"" + radius + "\" is not a whole number of pixels");
  g.AreaRadius = *r;
  g.MainField = ui_->cbMainAnnot->currentText().toStdString();
  g.Points = FirstPointObject(CurMap->VisMap->Objects);
  if (g.Points == nullptr) throw TessavoError("The map's view shows no data points");
  if (CurDataset->Table == nullptr) throw TessavoError("The data set has no table");
  // Every check above runs before the file dialog, so a refusal never follows a chosen file;
  // Cancel writes nothing.
  if (!dlgSave_.Execute(this)) return;
  // Taken after the dialog closes, so the frame is the one the map window shows at that moment.
  const QByteArray picture = ViewPicture(CurMap->VisMap.get());
  const THTMLReport report =
      g.Generate(dlgSave_.FileName.toStdString(), *CurDataset, std::string_view(picture.constData(), picture.size()));
  // The page is already on disk here; this only reports records that got no area.
  if (report.UnplacedPoints > 0)
    ReportCommandError(QString("The page is written; %1 record(s) not shown on the map have no area")
                           .arg(report.UnplacedPoints));
}

}  // namespace tessavo
