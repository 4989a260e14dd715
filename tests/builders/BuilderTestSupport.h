// Fixtures of the material builder tests: the import fixture with a
// service object over the archive and a default environment map, the
// values every builder starts from (a valid default for each, so that a
// test names only what it varies), and reads of what a material carries.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QORGraphicMaterial.h"
#include "QORIShader.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportServicesTestAccess.h"
#include "QORRmaImportVocabulary.h"
#include "QORTestArchives.h"
#include "QORTestImportFixture.h"
#include "QORTestMaterials.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"

namespace qortest {

using Access = QORRmaImportServicesTestAccess;

inline QORUnicodeString Urn(unsigned id) { return QORUnicodeString("urn:zeph:image#" + std::to_string(id)); }
inline RepImage Listed(unsigned id, const std::string& file) { return {std::to_string(id), file}; }

// A 2x1 RGBA image whose alpha bytes are alpha.
inline Bytes RgbaPixels(unsigned char alpha) { return {10, 20, 30, alpha, 40, 50, 60, alpha}; }
inline Bytes RgbaPNG(unsigned char alpha) { return EncodePNG(2, 1, 4, RgbaPixels(alpha)); }

// The alpha byte of every pixel of a four-byte-a-pixel image.
inline std::vector<int> Alphas(const QORPixelImage* image) {
  std::vector<int> alphas;
  if (!image || image->GetbytesPerPixel() != 4 || !image->GetPixels()) return alphas;
  for (long long at = 3; at < image->GetByteCount(); at += 4) alphas.push_back(image->GetPixels()[at]);
  return alphas;
}

// The import fixture whose default environment map is a 2x1 RGBA PNG with
// alpha 200, with a service object made over the archive.
class BuilderFixture : public ImportFixture {
protected:
  BuilderFixture() { WriteDefaultEnvironmentImage(RgbaPNG(200)); }
  ~BuilderFixture() override { _services.reset(); }

  // Makes the archive current and a service object over it.
  QORRmaImportServices& Services(const Entries& entries = {RepImageEntry({})}) {
    _services.reset();
    Import(entries);
    _services = std::make_unique<QORRmaImportServices>();
    return *_services;
  }

  TempDir _files;  // image files named by settings

private:
  std::unique_ptr<QORRmaImportServices> _services;
};

struct Lighting {
  double ambientCoef = 0.1;
  double ambient[3] = {0.11, 0.12, 0.13};
  double diffuseCoef = 0.7;
  double diffuse[3] = {0.21, 0.22, 0.23};
  double specularCoef = 0.3;
  double specular[3] = {0.31, 0.32, 0.33};
  double specularExponent = 8.0;
  double transparency = 0.25;
  double reflectivity = 0.1;
  QORUnicodeString link;
};

inline HRESULT BuildBasic(QORRmaImportServices& services, Lighting& l, QORGraphicMaterial*& material) {
  return Access::BuildBasicMaterial(services, l.ambientCoef, l.ambient, l.diffuseCoef, l.diffuse, l.specularCoef,
                                    l.specular, l.specularExponent, l.transparency, l.reflectivity, l.link, material);
}

struct Texturing {
  int textureFunction = 2;
  int wrapU = 0;
  int wrapV = 1;
  QORUnicodeString urn;
};

inline HRESULT BuildTextured(QORRmaImportServices& services, Lighting& l, const Texturing& t,
                             QORGraphicMaterial*& material) {
  return Access::BuildTexturedMaterial(services, l.ambientCoef, l.ambient, l.diffuseCoef, l.diffuse, l.specularCoef,
                                       l.specular, l.specularExponent, l.transparency, l.reflectivity, l.link,
                                       t.textureFunction, t.wrapU, t.wrapV, t.urn, material);
}

struct Mapping {
  int mappingType = 1;
  double translationU = 0.125;
  double translationV = -0.3;
  double rotation = 45.1;
  double scaleU = 2.2;
  double scaleV = 0.7;
  int flipU = 1;
  int flipV = 0;
};

inline HRESULT BuildMapped(QORRmaImportServices& services, Lighting& l, const Texturing& t, const Mapping& m,
                           QORMathTransformation* placement, QORGraphicMaterial*& material) {
  return Access::BuildTexturedMaterialWithMapping(
      services, l.ambientCoef, l.ambient, l.diffuseCoef, l.diffuse, l.specularCoef, l.specular, l.specularExponent,
      l.transparency, l.reflectivity, l.link, t.wrapU, t.wrapV, t.urn, m.mappingType, t.textureFunction,
      m.translationU, m.translationV, m.rotation, m.scaleU, m.scaleV, m.flipU, m.flipV, placement, material);
}

}  // namespace qortest
