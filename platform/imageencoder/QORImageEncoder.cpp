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

// Appends each chunk that stb hands over to the vector passed as context, so the four stb-backed
// encoders gather a whole image in memory however many pieces it is written in. The cast is
// unchecked: context must point to a live Bytes.
void Collect(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  auto* bytes = static_cast<unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

void Put16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<unsigned char>(value));
  out.push_back(static_cast<unsigned char>(value >> 8));
}

// Low half first, and within it the low byte first, so the output is little-endian on every host:
// 0x01020304 goes out as 04 03 02 01. Put16's casts drop the higher bits, so no masking is needed.
void Put32(Bytes& out, uint32_t value) {
  Put16(out, value);
  Put16(out, value >> 16);
}

}  // namespace

Bytes QOREncodePNG(int width, int height, int channels, const Bytes& pixels) {
  Bytes out;
  // The last argument is the row stride in bytes. Rows are packed without padding, so five RGB
  // pixels take 15. Clearing on failure keeps a partly written image from passing for a result.
  if (!stbi_write_png_to_func(Collect, &out, width, height, channels, pixels.data(), width * channels)) out.clear();
  return out;
}

Bytes QOREncodeJPEG(int width, int height, int channels, const Bytes& pixels, int quality) {
  Bytes out;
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
  if (!stbi_write_tga_to_func(Collect, &out, width, height, channels, pixels.data())) out.clear();
  return out;
}

Bytes QOREncodeBMPLayout(int32_t width, int32_t height, uint16_t bitsPerPixel, uint32_t compression,
                         uint32_t colorsUsed, const Bytes& afterHeader, const Bytes& pixels) {
  // Where the pixels start: a palette of 256 four-byte colours in afterHeader gives 14 + 40 + 1024
  // = 1078.
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(afterHeader.size());
  Bytes out = {'B', 'M'};
  Put32(out, offset + static_cast<uint32_t>(pixels.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  // The cast keeps a negative height's bit pattern: -2 is stored as FE FF FF FF.
  Put32(out, static_cast<uint32_t>(height));
  Put16(out, 1);
  Put16(out, bitsPerPixel);
  Put32(out, compression);
  // The stored length as given, so run-length pixels count their encoded bytes, not width times
  // height.
  Put32(out, static_cast<uint32_t>(pixels.size()));
  Put32(out, 2835);  // 72 dots an inch, as metres
  Put32(out, 2835);
  Put32(out, colorsUsed);
  Put32(out, 0);
  out.insert(out.end(), afterHeader.begin(), afterHeader.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}
