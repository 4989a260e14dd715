// What differential tests of an import compare besides the report: a
// material's texture as text, and texts with a run's own folder named the
// same in every run.
#pragma once

#include <cstddef>
#include <string>

#include "QORBaseUnknown.h"
#include "QORGraphicMaterial.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"

namespace qortest {

// Every occurrence of what replaced by with.
inline std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// A cached material's texture: size, format and pixels ("none" without).
inline std::string TextureOf(const QORBaseUnknown* object) {
  const auto* material = dynamic_cast<const QORGraphicMaterial*>(object);
  const QORTexturePixelImage* image = material ? material->GetTextureImage() : nullptr;
  if (!image) return "none";
  int width = 0, height = 0;
  image->GetSize(width, height);
  const unsigned char* pixels = image->GetPixels();
  const size_t size = static_cast<size_t>(width) * height * image->GetbytesPerPixel();
  return std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(image->GetFormat()) + " " +
         (pixels ? Printable(std::string(reinterpret_cast<const char*>(pixels), size)) : "no pixels");
}

}  // namespace qortest
