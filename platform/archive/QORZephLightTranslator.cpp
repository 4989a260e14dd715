// The texture-material translator. A texture-material element may say how
// the texture combines with the material and how it wraps:
//   "textureFunction"  0 modulate, 1 decal, 2 blend, 3 replace
//   "wrapU", "wrapV"   0 clamp, 1 repeat
// An absent attribute or a value outside these leaves that setting alone.
// The texture is always projected (mapping function 0).
#include <new>
#include <string>

#include "QORGraphicMaterial.h"
#include "QORLightXmlElementItf.h"
#include "QORTexturePixelImage.h"
#include "QORZephLightServices.h"

namespace {

bool ReadChoice(const QORLightXmlElementItf& element, const char* name, int last, int& value) {
  const QORUnicodeString& text = element.GetAttributeValue(QORUnicodeString(name));
  int read = -1;
  if (text.IsEmpty() || !text.ConvertToNum(&read, "%d")) return false;
  // The whole value must be the number: "1x" or "1.5" are not choices.
  if (text.ToUTF8() != std::to_string(read)) return false;
  if (read < 0 || read > last) return false;
  value = read;
  return true;
}

}  // namespace

HRESULT QORZephLightTranslatorServices::TranslateZephTextureMaterial(QORLightXmlElementItf* element,
                                                                     QORPixelImage* image,
                                                                     QORGraphicMaterial** material) {
  if (!element || !image || !material) return E_INVALIDARG;

  QORTexturePixelImage* texture = nullptr;
  if (image->IsAKindOf("QORTexturePixelImage")) {
    texture = static_cast<QORTexturePixelImage*>(image);
  } else {
    try {
      texture = new QORTexturePixelImage(*image);  // copies the pixels: may run out of memory
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  QORGraphicMaterial* target = *material;
  if (!target) {
    target = new (std::nothrow) QORGraphicMaterial;
    if (!target) {
      if (texture != image) texture->Destroy();
      return E_OUTOFMEMORY;
    }
    target->SetMaterialPropertiesActivation(1);
  }

  // The material's own reference keeps the texture (and a copy made here
  // belongs to the material alone).
  target->SetTextureImage(texture);
  target->SetMappingFunction(QORTextureProjection);
  int value = 0;
  if (ReadChoice(*element, "textureFunction", QORTextureReplace, value))
    target->SetTextureFunction(static_cast<QORTextureFunction>(value));
  if (ReadChoice(*element, "wrapU", QORTextureRepeat, value))
    target->SetTextureWrapping(QORComposanteU, static_cast<QORTextureWrapping>(value));
  if (ReadChoice(*element, "wrapV", QORTextureRepeat, value))
    target->SetTextureWrapping(QORComposanteV, static_cast<QORTextureWrapping>(value));

  *material = target;
  return S_OK;
}
