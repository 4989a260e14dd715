// The mapping operator of imported materials: translations, scales, rotation
// and flips.
#include "QORRmaMappingOperator.h"

#include "QORMetaClass.h"

QORRmaMappingOperator::QORRmaMappingOperator(QORMappingType type) : QORMappingOperator(type) {}

QORRmaMappingOperator::~QORRmaMappingOperator() = default;

// Like the setters after it, this stores the value unchecked and marks it as set, which is what
// the matching getter looks at. A later call overwrites the value; the mark stays.
void QORRmaMappingOperator::SetTranslationS(float value) {
  _values[TranslationS] = value;
  _valueSet[TranslationS] = true;
}

void QORRmaMappingOperator::SetTranslationT(float value) {
  _values[TranslationT] = value;
  _valueSet[TranslationT] = true;
}

void QORRmaMappingOperator::SetRotation(float value) {
  _values[Rotation] = value;
  _valueSet[Rotation] = true;
}

void QORRmaMappingOperator::SetScaleS(float value) {
  _values[ScaleS] = value;
  _valueSet[ScaleS] = true;
}

void QORRmaMappingOperator::SetScaleT(float value) {
  _values[ScaleT] = value;
  _valueSet[ScaleT] = true;
}

// Flips are bytes and have arrays of their own, slot 0 for S and slot 1 for T. The byte is kept as
// given, not reduced to 0 or 1.
void QORRmaMappingOperator::SetFlipS(unsigned char flipped) {
  _flip[0] = flipped;
  _flipSet[0] = true;
}

void QORRmaMappingOperator::SetFlipT(unsigned char flipped) {
  _flip[1] = flipped;
  _flipSet[1] = true;
}

// The matrix is kept beside the single values: setting it changes none of them, and they do not
// change it.
void QORRmaMappingOperator::SetMatrix(const QORMathTransformation& placement) {
  _matrix = placement;
  _matrixSet = true;
}

namespace {

// Returns 0 and leaves out untouched when nothing was set, so a caller's default survives: with
// 1.0 in the variable, GetScaleS keeps 1.0 until SetScaleS(2.0f) has been called, then returns 1
// and writes 2.0.
template <typename T>
int ReadBack(bool isSet, const T& stored, T& out) {
  if (!isSet) return 0;
  out = stored;
  return 1;
}

}  // namespace

int QORRmaMappingOperator::GetTranslationS(float& value) const {
  return ReadBack(_valueSet[TranslationS], _values[TranslationS], value);
}

int QORRmaMappingOperator::GetTranslationT(float& value) const {
  return ReadBack(_valueSet[TranslationT], _values[TranslationT], value);
}

int QORRmaMappingOperator::GetRotation(float& value) const {
  return ReadBack(_valueSet[Rotation], _values[Rotation], value);
}

int QORRmaMappingOperator::GetScaleS(float& value) const { return ReadBack(_valueSet[ScaleS], _values[ScaleS], value); }

int QORRmaMappingOperator::GetScaleT(float& value) const { return ReadBack(_valueSet[ScaleT], _values[ScaleT], value); }

int QORRmaMappingOperator::GetFlipS(unsigned char& flipped) const { return ReadBack(_flipSet[0], _flip[0], flipped); }

int QORRmaMappingOperator::GetFlipT(unsigned char& flipped) const { return ReadBack(_flipSet[1], _flip[1], flipped); }

int QORRmaMappingOperator::GetMatrix(QORMathTransformation& placement) const {
  return ReadBack(_matrixSet, _matrix, placement);
}

// The static is initialised on the first call only, and that call obtains the parent's meta object
// first, as an argument. Later calls return the same pointer.
QORMetaClass* QORRmaMappingOperator::MetaObject() {
  static QORMetaClass* meta =
      fct_RetrieveMetaObject("QORRmaMappingOperator", QORClassKindComponent, QORMappingOperator::MetaObject(),
                             "QORRmaMappingOperator", "QORMapping", static_cast<int>(sizeof(QORRmaMappingOperator)));
  return meta;
}

QORMetaClass* QORRmaMappingOperator::GetMetaObject() const { return MetaObject(); }

