// The lighting values every builder starts from, with a valid default for
// each, so that a test names only what it varies.
#pragma once

#include "BuilderTestSupport.h"

namespace builderstest {

// None of the defaults is -1.0, the value the basic builder takes as missing. The colour channels
// all differ, so a swapped channel or array shows up in the values read back.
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

// A null material asks for a new one; any other is filled in place.
inline HRESULT BuildBasic(QORRmaImportServices& services, Lighting& l, QORGraphicMaterial*& material) {
  return Access::BuildBasicMaterial(services, l.ambientCoef, l.ambient, l.diffuseCoef, l.diffuse, l.specularCoef,
                                    l.specular, l.specularExponent, l.transparency, l.reflectivity, l.link, material);
}

// The two wraps differ, so passing them in the wrong order changes the result.
struct Texturing {
  int textureFunction = 2;
  int wrapU = 0;
  int wrapV = 1;
  QORUnicodeString urn;
};

// Three ints go in a row, function first and then the wraps, so the compiler won't catch a swap.
inline HRESULT BuildTextured(QORRmaImportServices& services, Lighting& l, const Texturing& t,
                             QORGraphicMaterial*& material) {
  return Access::BuildTexturedMaterial(services, l.ambientCoef, l.ambient, l.diffuseCoef, l.diffuse, l.specularCoef,
                                       l.specular, l.specularExponent, l.transparency, l.reflectivity, l.link,
                                       t.textureFunction, t.wrapU, t.wrapV, t.urn, material);
}

// Each U value differs from its V partner, for the same reason as the wraps.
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

// The argument order isn't that of BuildTextured: the wraps and urn come first, then the mapping
// type, and only then the texture function. Keep this in mind when copying between the two calls.
inline HRESULT BuildMapped(QORRmaImportServices& services, Lighting& l, const Texturing& t, const Mapping& m,
                           QORMathTransformation* placement, QORGraphicMaterial*& material) {
  return Access::BuildTexturedMaterialWithMapping(
      services, l.ambientCoef, l.ambient, l.diffuseCoef, l.diffuse, l.specularCoef, l.specular, l.specularExponent,
      l.transparency, l.reflectivity, l.link, t.wrapU, t.wrapV, t.urn, m.mappingType, t.textureFunction,
      m.translationU, m.translationV, m.rotation, m.scaleU, m.scaleV, m.flipU, m.flipV, placement, material);
}

}  // namespace builderstest
