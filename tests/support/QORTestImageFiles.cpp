// Image fixtures for the image tests: encoded files of known pixels and their
// checks.
#include "QORTestImageFiles.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qortest {


namespace {

// Makes image files in memory whose pixels the tests know, and files whose header claims a size
// that the pixel data does not have. The Resized functions encode a small valid image and
// overwrite its dimensions; for PNG the header checksum is also renewed with Crc32, since a reader
// would otherwise stop at the checksum. PixelsOf and ImageSummary turn a decoded image into values
// that a test can compare.
uint32_t Crc32(const unsigned char* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// PNG stores its integers with the high byte first.
void PutBE32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

void PutLE(unsigned char* p, uint32_t v, int bytes) {
  // The low byte goes first, as BMP and TGA need: 300 in two bytes becomes 0x2C, 0x01.
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// libpng calls this repeatedly with pieces of the file, so each piece is appended.
void Collect(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Nothing is buffered, but a null flush function would make libpng use its default, which treats
// the io pointer as a FILE.
void Flush(png_structp) {}

}  // namespace

Bytes EncodePalettePNG(int width, int height, const Bytes& palette, int entries) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = static_cast<png_uint_32>(entries);
  Bytes indices(static_cast<size_t>(width) * height);
  // The indices cycle through the palette: 3 entries give 0, 1, 2, 0 and so on. The number of
  // entries must not be 0, and above 256 an index no longer fits its byte.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<unsigned char>(i % entries);
  png_alloc_size_t size = 0;
  // With a null buffer this call only reports the size needed; the second call writes the file and
  // sets size to the bytes really used.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, indices.data(), 0, palette.data()))
    throw std::runtime_error("palette PNG size");
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, indices.data(), 0, palette.data()))
    throw std::runtime_error("palette PNG");
  out.resize(size);
  return out;
}

Bytes Encode16BitPNG(int width, int height, const Bytes& pixels) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("16-bit PNG");
  }
  png_set_write_fn(png, &out, Collect, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 16, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  Bytes row(static_cast<size_t>(width) * 6);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < width * 3; ++i) {
      // Multiplying by 257 repeats the byte in both halves: 0x12 becomes 0x1212 and 255 becomes
      // 65535, so the full range is kept.
      const unsigned value = pixels[static_cast<size_t>(y) * width * 3 + i] * 257u;
      row[2 * i] = static_cast<unsigned char>(value >> 8);
      row[2 * i + 1] = static_cast<unsigned char>(value);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeRawTGA(int width, int height, const Bytes& pixels) {
  // The zero bytes also mean no colour map and an origin at the bottom left, which is why the rows
  // are written from the last to the first.
  Bytes out(18, 0);
  out[2] = 2;  // uncompressed true colour
  PutLE(&out[12], static_cast<uint32_t>(width), 2);
  PutLE(&out[14], static_cast<uint32_t>(height), 2);
  out[16] = 24;
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      // TGA stores blue, green, red.
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
  return out;
}

Bytes ResizedPNG(uint32_t width, uint32_t height) {
  Bytes png = qortest::EncodePNG(2, 2, 3, TestPixels(2, 2, 3));
  // Signature (8), IHDR length and type (8), then width and height.
  PutBE32(&png[16], width);
  PutBE32(&png[20], height);
  // The checksum covers bytes 12 to 28 and stands right behind them, at 29.
  PutBE32(&png[29], Crc32(&png[12], 17));  // type and 13 data bytes
  return png;
}

Bytes ResizedJPEG(uint16_t width, uint16_t height) {
  Bytes jpeg = qortest::EncodeJPEG(8, 8, 3, TestPixels(8, 8, 3));
  // The search starts behind the two-byte start marker, and its bound keeps the last write, at i +
  // 8, inside the file.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      // Marker, length (2), precision (1), height (2), width (2).
      jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
      jpeg[i + 6] = static_cast<unsigned char>(height);
      jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
      jpeg[i + 8] = static_cast<unsigned char>(width);
      return jpeg;
    }
  throw std::runtime_error("no frame header");
}

Bytes ResizedBMP(int32_t width, int32_t height) {
  Bytes bmp = qortest::EncodeBMP(2, 2, 3, TestPixels(2, 2, 3));
  // The cast keeps the bits of a negative value, so a height of -2 is stored as FE FF FF FF.
  PutLE(&bmp[18], static_cast<uint32_t>(width), 4);
  PutLE(&bmp[22], static_cast<uint32_t>(height), 4);
  return bmp;
}

Bytes ResizedTGA(uint16_t width, uint16_t height) {
  Bytes tga = EncodeRawTGA(2, 2, TestPixels(2, 2, 3));
  PutLE(&tga[12], width, 2);
  PutLE(&tga[14], height, 2);
  return tga;
}

Bytes PixelsOf(const QORPixelImage& image) {
  const unsigned char* pixels = image.GetPixels();
  if (!pixels) return {};
  return Bytes(pixels, pixels + image.GetByteCount());
}

std::string ImageSummary(const QORPixelImage* image) {
  if (!image) return "no image";
  int width = 0, height = 0;
  image->GetSize(width, height);
  std::string summary =
      std::to_string(width) + "x" + std::to_string(height) + " format " + std::to_string(image->GetFormat());
  const unsigned char* pixels = image->GetPixels();
  if (!pixels) return summary + ", no pixels";
  // Widening the first factor makes the whole product size_t, so large dimensions do not overflow
  // int.
  const size_t size = static_cast<size_t>(width) * height * image->GetbytesPerPixel();
  // FNV-1a: any change of a byte changes it, as far as a test can tell.
  uint64_t digest = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) digest = (digest ^ pixels[i]) * 1099511628211ull;
  // Sixteen hex digits and the terminator.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
  return summary + ", " + std::to_string(size) + " bytes of pixels, digest " + hex;
}

}  // namespace qortest
