// Texture image files as glTF accepts them: PNG and JPEG as they are, every
// other format the platform reads (BMP, TGA) re-encoded as PNG.
#pragma once

#include <string>

struct ZephmatGltfImage {
  std::string bytes;
  std::string mimeType;   // "image/png" or "image/jpeg"
  std::string extension;  // "png" or "jpg"
};

// Reads the file; false with the reason when it cannot be read or decoded.
bool LoadGltfImage(const std::string& path, ZephmatGltfImage& image, std::string& error);

// Reads the file when glTF takes it as it is (PNG, JPEG), without the
// platform: false when it cannot be read or must be decoded, which only
// LoadGltfImage does (or says why not). Any thread may call it.
bool ReadKeptGltfImage(const std::string& path, ZephmatGltfImage& image);
