/*
 * Fills and edits the options of the PostScript plot. Each showing lists the record table's
 * distinct fill colours as swatches, and the symbol box edits the symbol of the colour chosen in
 * that list, held in Symbols_ at the same index as Colors_. Options copies the check boxes, the
 * font-scale text and both lists into a TPSOptions for the plot.
 */
#include "tools/fmPSproperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include "core/io/table.h"
#include "core/model/context.h"
#include "core/model/dataset.h"
#include "ui_fmPSproperties.h"
#include "workspace/command.h"
#include "workspace/qtcolor.h"

namespace tessavo {

namespace {

constexpr int kItemHeight = 16;

// The colour list's items: each a swatch of its colour filling the item.
class TSwatchDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints the whole item in the colour stored under Qt::UserRole and draws no text; a selected
  // item gets a 2-pixel highlight frame inset by one pixel, so the frame stays inside the swatch.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QColor c = index.data(Qt::UserRole).value<QColor>();
    p->fillRect(option.rect, c);
    if (option.state & QStyle::State_Selected) {
      p->setPen(QPen(option.palette.highlight().color(), 2));
      p->drawRect(option.rect.adjusted(1, 1, -1, -1));
    }
  }
  // Keeps the default width but makes every item 16 pixels high, 4 more than the 12-pixel icons
  // set in the constructor.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

// The outline is drawn to size minus one, so on a 90 by 12 swatch it runs along pixels 0 to 89 and
// 0 to 11, inside the pixmap.
QPixmap Swatch(const QColor& c, QSize size) {
  QPixmap pm(size);
  pm.fill(c);
  QPainter p(&pm);
  p.setPen(Qt::darkGray);
  p.drawRect(0, 0, size.width() - 1, size.height() - 1);
  return pm;
}

}  // namespace

// GetCurrentObjects refreshes the current globals first; the result is null when neither table
// exists.
TEDataSet* RecordTable() {
  GetCurrentObjects();
  if (CurDataset != nullptr && CurDataset->Table != nullptr) return CurDataset->Table;
  return CurTable;
}

TfmPSproperties::TfmPSproperties(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::fmPSproperties>()) {
  ui_->setupUi(this);
  // No border icons: a caption only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  ui_->cbColor->setItemDelegate(new TSwatchDelegate(ui_->cbColor));
  ui_->cbColor->setIconSize(QSize(90, kItemHeight - 4));
  connect(ui_->cbSymbol, &QCheckBox::toggled, this, [this] { RunCommand([this] { cbSymbolClick(); }); });
  connect(ui_->cbColor, &QComboBox::currentIndexChanged, this, [this] { RunCommand([this] { cbColorChange(); }); });
  connect(ui_->edSymbol, &QLineEdit::textChanged, this, [this] { RunCommand([this] { edSymbolChange(); }); });
  connect(ui_->Button1, &QPushButton::clicked, this, &QDialog::accept);
}

TfmPSproperties::~TfmPSproperties() = default;

// FormShow runs before the base show, so the list is already filled when the window appears.
void TfmPSproperties::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
}

void TfmPSproperties::FormShow() {
  // Blocked so clearing and refilling the list do not run cbColorChange; with the index left at -1
  // no colour is chosen, and symbol edits are ignored until one is.
  const QSignalBlocker block(ui_->cbColor);
  ui_->cbColor->clear();
  Colors_.clear();
  if (const TEDataSet* table = RecordTable()) RefillPSColors(*table, Colors_, Symbols_);
  for (const std::int32_t c : Colors_) {
    const QColor q = ToQColor(static_cast<TColor>(c));
    ui_->cbColor->addItem(QIcon(Swatch(q, ui_->cbColor->iconSize())), QString());
    ui_->cbColor->setItemData(ui_->cbColor->count() - 1, q, Qt::UserRole);
  }
  ui_->cbColor->setCurrentIndex(-1);
}

void TfmPSproperties::cbColorChange() {
  const int k = ui_->cbColor->currentIndex();
  // The bound check also covers a symbol list shorter than the colour list. Setting the text here
  // fires edSymbolChange, which writes the same text back to the same entry.
  if (k < 0 || static_cast<std::size_t>(k) >= Symbols_.size()) return;
  ui_->edSymbol->setText(QString::fromStdString(Symbols_[static_cast<std::size_t>(k)]));
}

void TfmPSproperties::edSymbolChange() {
  // Nothing changes while no colour is chosen.
  const int k = ui_->cbColor->currentIndex();
  if (k < 0 || static_cast<std::size_t>(k) >= Symbols_.size()) return;
  Symbols_[static_cast<std::size_t>(k)] = ui_->edSymbol->text().toStdString();
}

void TfmPSproperties::cbSymbolClick() { ui_->GroupBox1->setEnabled(ui_->cbSymbol->isChecked()); }

TPSOptions TfmPSproperties::Options() const {
  TPSOptions o;
  o.UseSymbols = ui_->cbSymbol->isChecked();
  o.SymbolsInColor = ui_->cbColorPic->isChecked();
  o.FontScale = ui_->edScale->text().toStdString();
  o.Colors = Colors_;
  o.Symbols = Symbols_;
  return o;
}

}  // namespace tessavo
