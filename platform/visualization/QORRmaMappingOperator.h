// The mapping operator of rendering materials: type, translation, rotation,
// scale, flips and a placement. Every setting reads back; a getter returns 1
// when its setting was made and 0 (output untouched) when it never was.
#pragma once

#include "QORMappingOperator.h"

class QOR_PLATFORM_API QORRmaMappingOperator : public QORMappingOperator {
public:
  explicit QORRmaMappingOperator(QORMappingType type = QORMappingCubical);
  ~QORRmaMappingOperator() override;

  void SetTranslationS(float value);
  void SetTranslationT(float value);
  void SetRotation(float value);
  void SetScaleS(float value);
  void SetScaleT(float value);
  void SetFlipS(unsigned char flipped);
  void SetFlipT(unsigned char flipped);
  // Keeps a copy of the placement.
  void SetMatrix(const QORMathTransformation& placement);

  int GetTranslationS(float& value) const;
  int GetTranslationT(float& value) const;
  int GetRotation(float& value) const;
  int GetScaleS(float& value) const;
  int GetScaleT(float& value) const;
  int GetFlipS(unsigned char& flipped) const;
  int GetFlipT(unsigned char& flipped) const;
  int GetMatrix(QORMathTransformation& placement) const;

  QORMetaClass* GetMetaObject() const override;
  static QORMetaClass* MetaObject();

private:
  enum Field { TranslationS, TranslationT, Rotation, ScaleS, ScaleT, FieldCount };
  float _values[FieldCount] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
  bool _valueSet[FieldCount] = {false, false, false, false, false};
  unsigned char _flip[2] = {0, 0};
  bool _flipSet[2] = {false, false};
  QORMathTransformation _matrix;
  bool _matrixSet = false;
};
