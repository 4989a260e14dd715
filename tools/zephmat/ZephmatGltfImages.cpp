// Texture images for glTF files: kept or re-encoded as PNG with stb_image_write.
#include "ZephmatGltfImages.h"

#include <stb/stb_image_write.h>

#include <algorithm>

#include "QORPixelImage.h"
#include "QORRefPtr.h"
#include "ZephmatOutputFolder.h"

namespace {

bool StartsWith(const std::string& bytes, std::initializer_list<unsigned char> magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](unsigned char byte, char c) { return byte == static_cast<unsigned char>(c); });
}

// Whether glTF takes the bytes as they are, and as what.
bool KeptAsItIs(ZephmatGltfImage& image) {
  // The content decides, not the name: an archive may name a PNG ".bmp".
  if (StartsWith(image.bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})) {
    image.mimeType = "image/png";
    image.extension = "png";
    return true;
  }
  if (StartsWith(image.bytes, {0xff, 0xd8, 0xff})) {
    image.mimeType = "image/jpeg";
    image.extension = "jpg";
    return true;
  }
  return false;
}

}  // namespace

bool ReadKeptGltfImage(const std::string& path, ZephmatGltfImage& image) {
  std::string reason;
  return ReadRegularFile(path, image.bytes, reason) && KeptAsItIs(image);
}

bool LoadGltfImage(const std::string& path, ZephmatGltfImage& image, std::string& error) {
  std::string reason;
  if (!ReadRegularFile(path, image.bytes, reason)) {
    error = "cannot read the texture image " + path + ": " + reason;
    return false;
  }
  if (KeptAsItIs(image)) return true;
  // The platform's own readers decode it, as they did for the import.
  const QORRefPtr<QORPixelImage> pixels(QORPixelImage::CreateFromFile(QORString(path.c_str()), QORReadOnly, 0));
  int width = 0, height = 0;
  if (!pixels || pixels->GetSize(width, height) < 0 || !pixels->GetPixels() || width <= 0 || height <= 0) {
    error = "cannot decode the texture image " + path;
    return false;
  }
  const int channels = pixels->GetbytesPerPixel();
  image.bytes.clear();
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  const int encoded =
      stbi_write_png_to_func(append, &image.bytes, width, height, channels, pixels->GetPixels(), width * channels);
  if (!encoded || image.bytes.empty()) {
    error = "cannot encode " + path + " as PNG";
    return false;
  }
  image.mimeType = "image/png";
  image.extension = "png";
  return true;
}
