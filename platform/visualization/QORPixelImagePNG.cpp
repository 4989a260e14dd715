// PNG through libpng's simplified reading interface: it keeps libpng's
// error jumps inside the library and frees its own state on failure.
// Palettes are expanded, 16-bit samples reduced to 8 bits.
#include <png.h>

#include <cstring>
#include <new>
#include <string>

#include "QORDiagnostics.h"

#include "detail/QORPixelImageDecoders.h"

bool QORDecodePNG(const unsigned char* bytes, size_t size, QORDecodedPixels& out) {
  if (!bytes || size == 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) {
    if (QORDiagnostics::IsEnabled()) out.error = std::string("libpng: ") + image.message;
    png_image_free(&image);
    return false;
  }

  // Keep grey as grey and alpha only where the file has it (a palette with
  // transparency counts); everything comes out as direct 8-bit samples.
  const png_uint_32 keep = image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA);
  QORPixelImageFormat format = QORPixelFormatGrey;
  if (keep == PNG_FORMAT_FLAG_ALPHA) format = QORPixelFormatGreyAlpha;
  else if (keep == PNG_FORMAT_FLAG_COLOR) format = QORPixelFormatRGB;
  else if (keep == (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA)) format = QORPixelFormatRGBA;

  // The header's dimensions are checked before any pixel storage exists.
  if (!QORPixelBoundsAllow(image.width, image.height, QORBytesPerPixel(format))) {
    if (QORDiagnostics::IsEnabled())
      out.error = std::to_string(image.width) + "x" + std::to_string(image.height) + " is beyond the image bounds";
    png_image_free(&image);
    return false;
  }
  image.format = keep;
  // Without a gamma chunk, 16-bit samples are taken as sRGB like 8-bit ones
  // (libpng would otherwise assume them linear and re-encode the colours).
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;

  try {
    out.pixels.resize(PNG_IMAGE_SIZE(image));
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return false;
  }
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    // finish_read frees the image's state itself, also on failure.
    if (QORDiagnostics::IsEnabled()) out.error = std::string("libpng: ") + image.message;
    png_image_free(&image);
    out.pixels.clear();
    return false;
  }
  png_image_free(&image);
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.format = format;
  return true;
}
