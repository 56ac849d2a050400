// A document opener for tests: remembers the files the exports asked it to
// open instead of starting an application.
#pragma once

#include <QStringList>

#include "workspace/xlappl.h"

namespace tessavo::testing {

class RecordingOpener : public TDocumentOpener {
public:
  QStringList* Opened;
  explicit RecordingOpener(QStringList* opened) : Opened(opened) {}
  bool Open(const QString& fileName) override {
    Opened->append(fileName);
    return true;
  }
};

}  // namespace tessavo::testing
