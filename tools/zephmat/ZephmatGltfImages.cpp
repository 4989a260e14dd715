// Texture images for glTF files: kept or re-encoded as PNG with stb_image_write.
#include "ZephmatGltfImages.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "QORPixelImage.h"
#include "QORRefPtr.h"
#include "ZephmatOutputFolder.h"

namespace {

bool StartsWith(const std::vector<unsigned char>& bytes, std::initializer_list<unsigned char> magic) {
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

}  // namespace

bool LoadGltfImage(const std::string& path, ZephmatGltfImage& image, std::string& error) {
  std::string bytes, reason;
  if (!ReadRegularFile(path, bytes, reason)) {
    error = "cannot read the texture image " + path + ": " + reason;
    return false;
  }
  image.bytes.assign(bytes.begin(), bytes.end());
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
    auto* bytes = static_cast<std::vector<unsigned char>*>(context);
    bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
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
