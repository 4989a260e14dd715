// Mapping operators and transformations: every setting reads back.
#include <gtest/gtest.h>

#include <cstring>

#include "QORMathTransformation.h"
#include "QORRmaMappingOperator.h"

// Checks a transformation of twelve coefficients and the mapping operator that stores a copy of
// one. Building from an array gives the identity unless the count is exactly 12 and the array is
// not null. The operator's getters return 0 and leave the output alone until the matching setter
// has run, then return 1 with the stored value.
TEST(QORMathTransformation, TwelveCoefficientsOrTheIdentity) {
  double values[13];
  // Thirteen values, so the array really holds as many as the count of 13 tried below claims.
  for (int i = 0; i < 13; ++i) values[i] = 0.5 * i - 1.25;
  const QORMathTransformation identity;
  EXPECT_TRUE(identity.IsIdentity());
  // Ones at 0, 4 and 8 make the first nine coefficients a 3 by 3 identity; the last three are 0.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(identity.GetCoefficient(i), (i == 0 || i == 4 || i == 8) ? 1.0 : 0.0);

  QORMathTransformation t(values, 12);
  double out[12];
  t.GetCoefficients(out);
  EXPECT_EQ(std::memcmp(out, values, sizeof out), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(t.GetCoefficient(i), values[i]);
  // Indices outside 0 to 11 read as 0.0.
  EXPECT_EQ(t.GetCoefficient(-1), 0.0);
  EXPECT_EQ(t.GetCoefficient(12), 0.0);
  EXPECT_FALSE(t.IsIdentity());
  EXPECT_FALSE(t == identity);
  EXPECT_TRUE(t == QORMathTransformation(values, 12));

  for (int count : {0, -1, 11, 13, 9})
    EXPECT_TRUE(QORMathTransformation(values, count) == identity) << count;
  EXPECT_TRUE(QORMathTransformation(nullptr, 12) == identity);
}

TEST(QORRmaMappingOperator, SettingsReadBack) {
  QORRmaMappingOperator op(QORMappingCubical);
  EXPECT_EQ(op.GetType(), QORMappingCubical);
  EXPECT_EQ(QORMappingOperator().GetType(), QORMappingCubical);

  float f = 9.0f;
  unsigned char flip = 9;
  QORMathTransformation placement;
  EXPECT_EQ(op.GetTranslationS(f), 0);
  EXPECT_EQ(op.GetTranslationT(f), 0);
  EXPECT_EQ(op.GetRotation(f), 0);
  EXPECT_EQ(op.GetScaleS(f), 0);
  EXPECT_EQ(op.GetScaleT(f), 0);
  EXPECT_EQ(f, 9.0f);
  EXPECT_EQ(op.GetFlipS(flip), 0);
  EXPECT_EQ(op.GetFlipT(flip), 0);
  EXPECT_EQ(flip, 9);
  EXPECT_EQ(op.GetMatrix(placement), 0);

  for (int type = 0; type < 4; ++type) {
    op.SetType(static_cast<QORMappingType>(type));
    EXPECT_EQ(op.GetType(), type);
  }

  op.SetTranslationS(static_cast<float>(0.1));
  op.SetTranslationT(-2.5f);
  // Zero is a real setting: the getter must now return 1, as it must for the flip set to 0 below.
  op.SetRotation(0.0f);
  op.SetScaleS(static_cast<float>(1.0 / 3.0));
  // A subnormal float, which would come back as 0 if tiny values were flushed on the way.
  op.SetScaleT(1e-40f);
  op.SetFlipS(1);
  op.SetFlipT(0);
  {
    // Index 1 holds 1 and index 3 holds -1, so a copy with rows and columns swapped would fail the
    // check of coefficient 3.
    double values[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 10.5, -20.25, 3};
    QORMathTransformation temporary(values, 12);
    op.SetMatrix(temporary);
  }  // the operator kept its own copy

  EXPECT_EQ(op.GetTranslationS(f), 1);
  EXPECT_EQ(f, 0.1f);
  EXPECT_EQ(op.GetTranslationT(f), 1);
  EXPECT_EQ(f, -2.5f);
  EXPECT_EQ(op.GetRotation(f), 1);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(op.GetScaleS(f), 1);
  EXPECT_EQ(f, 0.333333343f);
  EXPECT_EQ(op.GetScaleT(f), 1);
  EXPECT_EQ(f, 1e-40f);
  EXPECT_EQ(op.GetFlipS(flip), 1);
  EXPECT_EQ(flip, 1);
  EXPECT_EQ(op.GetFlipT(flip), 1);
  EXPECT_EQ(flip, 0);
  ASSERT_EQ(op.GetMatrix(placement), 1);
  EXPECT_EQ(placement.GetCoefficient(3), -1.0);
  EXPECT_EQ(placement.GetCoefficient(9), 10.5);
  EXPECT_EQ(placement.GetCoefficient(10), -20.25);
}

TEST(QORRmaMappingOperator, TypeQueries) {
  auto* op = new QORRmaMappingOperator(QORMappingPlanar);
  EXPECT_EQ(op->GetType(), QORMappingPlanar);
  EXPECT_STREQ(op->IsA(), "QORRmaMappingOperator");
  for (const char* name : {"QORRmaMappingOperator", "QORMappingOperator", "QOREventSubscriber", "QORBaseUnknown"})
    EXPECT_NE(op->IsAKindOf(name), 0) << name;
  EXPECT_EQ(op->IsAKindOf("QORGraphicMaterial"), 0);
  QORMappingOperator* base = op;
  // Asked through a base pointer, IsA must still name the derived class.
  EXPECT_STREQ(base->IsA(), "QORRmaMappingOperator");
  EXPECT_EQ(op->GetRefCount(), 1u);  // created with its creator's reference
  EXPECT_EQ(op->Release(), 0u);
}
