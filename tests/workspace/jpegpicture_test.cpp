// The JPEG picture of the HTML page: navy markers on white keep their
// colour (full colour resolution, high quality), unlike the toolkit's own
// writer at its defaults, whose halved colour resolution darkens them.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QtTest>
#include <cmath>

#include "jpegcheck.h"
#include "workspace/jpegpicture.h"

using namespace tessavo;

namespace {

// A view-like picture: white, with 5 x 5 navy markers with a black border
// every 16 pixels, and a few in other colours.
QImage Markers() {
  QImage image(160, 120, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (int y = 8; y < 120; y += 16)
    for (int x = 8; x < 160; x += 16) {
      const QColor fill = (x / 16 + y / 16) % 5 == 0 ? QColor(200, 0, 0) : QColor(0, 0, 128);
      p.fillRect(x - 2, y - 2, 5, 5, Qt::black);
      p.fillRect(x - 1, y - 1, 3, 3, fill);
    }
  return image;
}

double Psnr(const QImage& a, const QImage& b) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      for (int d : {p.red() - q.red(), p.green() - q.green(), p.blue() - q.blue()}) sum += double(d) * d;
    }
  const double mse = sum / (3.0 * a.width() * a.height());
  return 10 * std::log10(255.0 * 255.0 / mse);
}

// The worst difference in any channel over the markers' navy centres.
int NavyError(const QImage& decoded) {
  int worst = 0;
  for (int y = 8; y < 120; y += 16)
    for (int x = 8; x < 160; x += 16) {
      if ((x / 16 + y / 16) % 5 == 0) continue;
      const QColor c = decoded.pixelColor(x, y);
      worst = std::max({worst, std::abs(c.red()), std::abs(c.green()), std::abs(c.blue() - 128)});
    }
  return worst;
}

}  // namespace

class JpegPictureTest : public QObject {
  Q_OBJECT
private slots:
  void navyMarkersKeepTheirColour() {
    const QImage image = Markers();
    const QByteArray bytes = JpegPicture(image);
    QCOMPARE(bytes.left(2), QByteArray("\xFF\xD8"));
    QCOMPARE(testing::JpegSamplingFactors(bytes), QByteArray("\x11\x11\x11"));
    const QImage decoded = QImage::fromData(bytes, "JPG").convertToFormat(QImage::Format_RGB32);
    QCOMPARE(decoded.size(), image.size());
    const double psnr = Psnr(image, decoded);
    QVERIFY2(psnr > 38, qPrintable(QString::number(psnr)));
    QVERIFY2(NavyError(decoded) <= 12, qPrintable(QString::number(NavyError(decoded))));
    // The toolkit's writer at its defaults, for comparison: the same picture
    // loses the markers' colour.
    QByteArray plain;
    QBuffer buffer(&plain);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(QImageWriter(&buffer, "jpeg").write(image));
    const QImage worse = QImage::fromData(plain, "JPG").convertToFormat(QImage::Format_RGB32);
    qInfo("navy error %d against %d, PSNR %.1f dB against %.1f", NavyError(decoded), NavyError(worse), psnr,
          Psnr(image, worse));
    QVERIFY(NavyError(worse) > 2 * NavyError(decoded) + 10);
    QVERIFY(Psnr(image, worse) < psnr - 5);
  }

  void noPictureIsAnError() {
    QVERIFY_THROWS_EXCEPTION(std::exception, JpegPicture(QImage()));
  }
};

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  JpegPictureTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "jpegpicture_test.moc"
