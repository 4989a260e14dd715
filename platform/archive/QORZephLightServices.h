// Names and translators of the importer's light XML services.
#pragma once

#include "QORPlatformExport.h"
#include "QORResult.h"
#include "QORUnicodeString.h"

class QORLightXmlElementItf;
class QORPixelImage;
class QORGraphicMaterial;

// Attribute names.
extern QOR_PLATFORM_API const QORUnicodeString ID_S;       // "id"
extern QOR_PLATFORM_API const QORUnicodeString TEXTURE_S;  // "texture"

class QOR_PLATFORM_API QORZephLightTranslatorServices {
public:
  // Builds a textured material from a texture-material element and its image
  // and stores it through material (a material already there is changed in
  // place). The material takes its own reference on the image; when image is
  // a plain pixel image, a texture copy of it is used.
  static HRESULT TranslateZephTextureMaterial(QORLightXmlElementItf* element, QORPixelImage* image,
                                              QORGraphicMaterial** material);
};
