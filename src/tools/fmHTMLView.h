// "generating an HTML Viewer": the dialog of the map window's "Make HTML
// View". "Generate" asks where the page goes and writes it with the picture
// of the current map's view beside it (see core/export/htmlview.h): one
// area per record, the main field's value as its alternative text, the
// ticked fields of the two lists in the page's two text boxes. The dialog
// stays open; its lists are refilled with the table's fields at every
// showing.
#pragma once

#include <QDialog>
#include <memory>

#include "workspace/filedialogs.h"

namespace Ui {
class fmHTMLViewer;
}

namespace tessavo {

class TfmHTMLViewer : public QDialog {
  Q_OBJECT
public:
  explicit TfmHTMLViewer(QWidget* parent = nullptr);
  ~TfmHTMLViewer() override;

  Ui::fmHTMLViewer& Form() { return *ui_; }

  // Handlers.
  void FormShow();
  void Button1Click();

protected:
  void showEvent(QShowEvent* event) override;

private:
  std::unique_ptr<Ui::fmHTMLViewer> ui_;
  TFileDialog dlgSave_{TFileDialogKind::Save};
};

}  // namespace tessavo
