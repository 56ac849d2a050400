// The main window with its start-up windows for the tests of one tool
// window: failures of commands are collected instead of shown.
#pragma once

#include <QStringList>
#include <memory>

#include "tools/appforms.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"

namespace tessavo::testing {

struct ToolWindowApp {
  std::unique_ptr<TfrmMainWnd> w;
  QStringList errors;  // the messages of failed commands, in order

  void Start() {
    w = std::make_unique<TfrmMainWnd>();
    CreateAppForms(w.get());
    errors.clear();
    SetCommandErrorHandler([this](const QString& m) { errors << m; });
  }
  void Stop() {
    SetCommandErrorHandler({});
    w.reset();
  }
};

}  // namespace tessavo::testing
