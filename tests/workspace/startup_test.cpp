// Start-up in different current directories: the presets file, the preset
// box, the texture bitmaps, and a presets file that cannot be read.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "core/io/presets.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/scene/vismap.h"
#include "core/scene/scene.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"

using namespace tessavo;

namespace {

void WriteBmp(const QString& path, QColor c) {
  QImage img(256, 256, QImage::Format_RGB32);
  img.fill(c);
  QVERIFY(img.save(path, "BMP"));
}

// Colour of the first pixel of a texture.
QColor TexColor(int index) {
  const TTexture* t = GetTextureBits(index);
  if (t == nullptr || t->Pixels.size() < 3) return QColor();
  return QColor(t->Pixels[0], t->Pixels[1], t->Pixels[2]);
}

// Runs the start-up of a main window in the directory.
class StartIn {
public:
  explicit StartIn(const QString& dir) : old_(QDir::currentPath()) {
    QDir::setCurrent(dir);
    w = std::make_unique<TfrmMainWnd>();
    w->show();
  }
  ~StartIn() {
    w.reset();
    QDir::setCurrent(old_);
  }
  std::unique_ptr<TfrmMainWnd> w;

private:
  QString old_;
};

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT
private slots:
  void emptyFolderGetsDefaultPresetsAndTextures() {
    QTemporaryDir dir;
    WriteBmp(dir.filePath("Text2.bmp"), Qt::red);
    WriteBmp(dir.filePath("Text10.bmp"), Qt::blue);
    WriteBmp(dir.filePath("Picture.bmp"), Qt::green);
    StartIn s(dir.path());
    QVERIFY(QFile::exists(dir.filePath("Tessavo.alg")));
    QCOMPARE(Algorithms.size(), size_t(8));
    QComboBox* box = s.w->cbAlgType();
    QCOMPARE(box->count(), 8);
    for (int i = 0; i < 8; ++i) QCOMPARE(box->itemText(i), QString::fromStdString(Algorithms[i].Name));
    QCOMPARE(box->currentIndex(), 0);
    QVERIFY(!box->itemText(0).isEmpty());
    // Name order, not numeric order: Text10 is texture 0.
    QCOMPARE(TextureCount(), 2);
    QCOMPARE(TexColor(0), QColor(Qt::blue));
    QCOMPARE(TexColor(1), QColor(Qt::red));
    QVERIFY(HasCommandErrorHandler());
  }

  void newMapViewsTakeTheDesktopButtonColour() {
    const QPalette saved = QApplication::palette();
    QPalette p = saved;
    p.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
    QApplication::setPalette(p);
    ButtonFaceColor = 0xF0F0F0;
    QTemporaryDir dir;
    {
      StartIn s(dir.path());
      QCOMPARE(ButtonFaceColor, MakeColor(0x12, 0x34, 0x56));
      TData data;
      TMap& m = data.AddMap("m");
      m.RecreateView();
      QCOMPARE(m.VisMap->BackColor, MakeColor(0x12, 0x34, 0x56));
    }
    QApplication::setPalette(saved);
  }

  void existingPresetsFileIsKept() {
    QTemporaryDir dir;
    { StartIn first(dir.path()); }
    QFile f(dir.filePath("Tessavo.alg"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    StartIn again(dir.path());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(again.w->cbAlgType()->count(), 8);
    QCOMPARE(TextureCount(), 0);
  }

  void unreadablePresetsStopStartUpAndAreShown() {
    QTemporaryDir dir;
    QFile f(dir.filePath("Tessavo.alg"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# ALGORITHMNUMBER\r\n 2\r\n");
    f.close();
    WriteBmp(dir.filePath("Text1.bmp"), Qt::red);
    LoadTextures({});
    StartIn s(dir.path());
    QMessageBox* box = nullptr;
    // The box has no parent while no window is active; it is modal, so it is
    // found whether or not it has the keyboard focus.
    QTRY_VERIFY((box = s.w->findChild<QMessageBox*>("errorBox")) != nullptr ||
                (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr ||
                (box = qobject_cast<QMessageBox*>(QApplication::activeWindow())) != nullptr);
    QVERIFY(!box->text().isEmpty());
    box->close();
    // Steps after the presets did not run, and the window opened all the same.
    QCOMPARE(s.w->cbAlgType()->count(), 0);
    QVERIFY(!HasCommandErrorHandler());
    QCOMPARE(TextureCount(), 0);
    QVERIFY(QTest::qWaitForWindowExposed(s.w.get()));
  }
};

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  StartupTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "startup_test.moc"
