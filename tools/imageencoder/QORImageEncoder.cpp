// The image encoders over stb_image_write, which writes through a callback
// that collects the bytes.
#include "QORImageEncoder.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<unsigned char>;

// The context is the caller's Bytes. stb may call this many times for one image, so each piece is
// appended in the order it comes.
void Collect(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  auto* bytes = static_cast<unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

Bytes QOREncodePNG(int width, int height, int channels, const Bytes& pixels) {
  Bytes out;
  // The last argument is the distance in bytes between row starts. Rows are packed, so 5 RGB
  // pixels make 15 bytes with no padding.
  if (!stbi_write_png_to_func(Collect, &out, width, height, channels, pixels.data(), width * channels)) out.clear();
  return out;
}

Bytes QOREncodeJPEG(int width, int height, int channels, const Bytes& pixels, int quality) {
  Bytes out;
  // JPEG holds no alpha, so stb ignores that channel for 2 and 4 channels. Clearing drops pieces
  // already collected, so a failure never returns a partial image.
  if (!stbi_write_jpg_to_func(Collect, &out, width, height, channels, pixels.data(), quality)) out.clear();
  return out;
}

Bytes QOREncodeBMP(int width, int height, int channels, const Bytes& pixels) {
  Bytes out;
  if (!stbi_write_bmp_to_func(Collect, &out, width, height, channels, pixels.data())) out.clear();
  return out;
}

Bytes QOREncodeTGA(int width, int height, int channels, const Bytes& pixels) {
  Bytes out;
  // stb gets a bare pointer, so pixels must hold width x height x channels bytes: 24 for 4 x 2
  // RGB.
  if (!stbi_write_tga_to_func(Collect, &out, width, height, channels, pixels.data())) out.clear();
  return out;
}
