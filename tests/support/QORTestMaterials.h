// Reads of what a material carries, and the process-wide material cache
// that the import services keep.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "QORApplication.h"
#include "QORGraphicMaterial.h"
#include "QORRmaImportServices.h"

namespace qortest {

// A coefficient that the material must carry.
inline float Coefficient(const QORGraphicMaterial& material, QORCoefficientType type) {
  float value = -12345.0f;
  EXPECT_EQ(1, material.GetCoefficient(type, value)) << "coefficient " << type << " not set";
  return value;
}

struct Color {
  float r, g, b;
};
// A colour that the material must carry.
inline Color ColorOf(const QORGraphicMaterial& material, QORColorType type) {
  Color color{-1.0f, -1.0f, -1.0f};
  EXPECT_EQ(1, material.GetColor(type, color.r, color.g, color.b)) << "colour " << type << " not set";
  return color;
}

// Gives back a material the test holds no reference on.
inline void Discard(QORGraphicMaterial*& material) {
  if (material) material->Destroy();
  material = nullptr;
}

// The cache, indexed from 1 as the platform lists are.
inline int CacheSize() { return QORRmaImportServices::_MaterialListId.Size(); }
inline std::string CacheKey(int i) { return QORRmaImportServices::_MaterialListId[i].ToUTF8(); }
inline QORGraphicMaterial* CacheMaterial(int i) {
  return static_cast<QORGraphicMaterial*>(QORRmaImportServices::_GraphicMaterialList[i]);
}

// The idle flush: gives back the cache's references and disarms the idle
// command, so that the next test starts from an empty cache and no armed
// command. The callback unsubscribes from the main application, so one
// stands in when none exists.
inline void FlushCache() {
  if (QORRmaImportServices::_xOnIdleCmd && !QORApplication::MainApplication()) {
    QORApplication application("cleanup");
    QORRmaImportServices::OnIdleCB(nullptr, 2, nullptr);
  } else {
    QORRmaImportServices::OnIdleCB(nullptr, 2, nullptr);
  }
}

}  // namespace qortest
