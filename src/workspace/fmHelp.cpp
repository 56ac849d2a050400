/*
 * Shows the help page from the program's resources in a fixed-size dialog; each time the window is
 * activated, FormActivate sets the browser back to that page when it shows another one.
 */
#include "workspace/fmHelp.h"

#include <QEvent>
#include <QTextBrowser>
#include <QUrl>

#include "ui_fmHelp.h"

// The help page is linked into the GUI library, which is static.
static void InitHelpResource() { Q_INIT_RESOURCE(help); }

namespace tessavo {

TfmHelpLink::TfmHelpLink(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::fmHelpLink>()) {
  // Registers the statically linked help resource before the form and its browser are built.
  InitHelpResource();
  ui_->setupUi(this);
  setFixedSize(680, 447);
}

TfmHelpLink::~TfmHelpLink() = default;

QUrl TfmHelpLink::HelpPage() { return QUrl("qrc:/help/tessavo-help.html"); }

bool TfmHelpLink::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QDialog::event(e);
}

void TfmHelpLink::FormActivate() {
  QTextBrowser* b = ui_->WebBrowser1;
  // Setting the source only when it differs leaves an already shown help page as it is on each
  // activation.
  if (b->source() != HelpPage()) b->setSource(HelpPage());
}

}  // namespace tessavo
