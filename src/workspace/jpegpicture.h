// JPEG bytes of a picture for the HTML page. Qt's own writer always halves
// the colour resolution (4:2:0), which turns small navy markers near black;
// this one keeps every pixel's colour (4:4:4) at a high quality.
#pragma once

#include <QByteArray>

class QImage;

namespace tessavo {

inline constexpr int kJpegPictureQuality = 95;

// The picture as a baseline JPEG of the given quality with full colour
// resolution; throws TessavoError when it cannot be encoded.
QByteArray JpegPicture(const QImage& image, int quality = kJpegPictureQuality);

}  // namespace tessavo
