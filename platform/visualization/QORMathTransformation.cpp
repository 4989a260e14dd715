// Affine 3D transformations made from 12 coefficients.
#include "QORMathTransformation.h"

namespace {

constexpr double kIdentity[12] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0};

}  // namespace

QORMathTransformation::QORMathTransformation() {
  for (int i = 0; i < 12; ++i) _m[i] = kIdentity[i];
}

QORMathTransformation::QORMathTransformation(const double* coefficients, int count) {
  // A partial array cannot be completed meaningfully, and reading past it
  // is not an option: anything but exactly 12 coefficients is the identity.
  const double* source = (coefficients && count == 12) ? coefficients : kIdentity;
  for (int i = 0; i < 12; ++i) _m[i] = source[i];
}

void QORMathTransformation::GetCoefficients(double out[12]) const {
  for (int i = 0; i < 12; ++i) out[i] = _m[i];
}

double QORMathTransformation::GetCoefficient(int index) const {
  return (index >= 0 && index < 12) ? _m[index] : 0.0;
}

bool QORMathTransformation::IsIdentity() const {
  for (int i = 0; i < 12; ++i)
    if (_m[i] != kIdentity[i]) return false;
  return true;
}

bool QORMathTransformation::operator==(const QORMathTransformation& other) const {
  for (int i = 0; i < 12; ++i)
    if (_m[i] != other._m[i]) return false;
  return true;
}
