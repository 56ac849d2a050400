#include "workspace/jpegpicture.h"

#include <QImage>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/comtypes.h"

namespace tessavo {

namespace {

// libjpeg reports errors through a callback that must not return: it jumps
// back to the encoder with the message kept.
struct TJpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
  auto* e = reinterpret_cast<TJpegError*>(info->err);
  (*info->err->format_message)(info, e->message);
  std::longjmp(e->back, 1);
}

}  // namespace

QByteArray JpegPicture(const QImage& image, int quality) {
  if (image.isNull() || image.width() < 1 || image.height() < 1) throw TessavoError("There is no picture to encode");
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  jpeg_compress_struct c{};
  TJpegError err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = OnError;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The jumps leave only libjpeg's own C frames; rgb is destroyed by the
  // throw as usual.
  if (setjmp(err.back) != 0) {
    jpeg_destroy_compress(&c);
    std::free(out);
    throw TessavoError(std::string("Cannot make a JPEG picture: ") + err.message);
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(rgb.width());
  c.image_height = static_cast<JDIMENSION>(rgb.height());
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(c.next_scanline)));
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
  std::free(out);
  return bytes;
}

}  // namespace tessavo
