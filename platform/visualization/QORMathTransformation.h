// An affine 3D transformation: a 3x3 linear part (row by row) and a
// translation, 12 doubles in all.
#pragma once

#include "QORPlatformExport.h"

class QOR_PLATFORM_API QORMathTransformation {
public:
  QORMathTransformation();  // the identity
  // From count coefficients: the nine of the linear part, then the three of
  // the translation. A null array or a count other than 12 gives the
  // identity, so no coefficient is ever read past the array.
  QORMathTransformation(const double* coefficients, int count);

  // The 12 coefficients in construction order.
  void GetCoefficients(double out[12]) const;
  double GetCoefficient(int index) const;  // 0 to 11; 0.0 outside
  bool IsIdentity() const;

  bool operator==(const QORMathTransformation& other) const;

private:
  double _m[12];
};
