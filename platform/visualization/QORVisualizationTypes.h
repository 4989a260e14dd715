// Enumerations of the visualization, mapping and image libraries.
#pragma once

enum QORColorType { QORAmbientColor = 0, QORDiffuseColor = 1, QORSpecularColor = 2 };

enum QORCoefficientType {
  QORAmbientCoefficient = 0,
  QORDiffuseCoefficient = 1,
  QORSpecularCoefficient = 2,
  QORTransparencyCoefficient = 3,
  QORShininessCoefficient = 4,  // derived from the specular exponent
  QORReflectivityCoefficient = 5,
};

enum QORMappingFunction { QORTextureProjection = 0, QORReflectionMapping = 3 };

enum QORTextureFunction { QORTextureModulate = 0, QORTextureDecal = 1, QORTextureBlend = 2, QORTextureReplace = 3 };

enum QORComposanteName { QORComposanteU = 0, QORComposanteV = 1 };

enum QORTextureWrapping { QORTextureClamp = 0, QORTextureRepeat = 1 };

enum QORShaderType { QORShaderNone = 0, QORShaderExternal = 5 };

enum QORReadOnlyState { QORReadWrite = 0, QORReadOnly = 1 };

enum QORPixelImageFormat {
  QORPixelFormatNone = 0,
  QORPixelFormatGrey = 1,  // 8-bit grey, one byte a pixel
  QORPixelFormatRGB = 2,   // 8-bit RGB, three bytes a pixel
  QORPixelFormatRGBA = 3,  // 8-bit RGBA, four bytes a pixel
  QORPixelFormatGreyAlpha = 4,  // 8-bit grey and alpha, two bytes a pixel
};

enum QORMappingType { QORMappingPlanar = 0, QORMappingCylindrical = 1, QORMappingSpherical = 2, QORMappingCubical = 3 };
