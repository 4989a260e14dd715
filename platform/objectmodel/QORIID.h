// Interface identifiers.
#pragma once

#include <cstdint>
#include <cstring>

#include "QORPlatformExport.h"

struct QORIID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];

  // Bytewise comparison relies on the fields filling 4 + 2 + 2 + 8 = 16 bytes without padding;
  // padding bytes could differ between equal identifiers.
  bool operator==(const QORIID& other) const { return std::memcmp(this, &other, sizeof(QORIID)) == 0; }
  bool operator!=(const QORIID& other) const { return !(*this == other); }
};
typedef QORIID IID;

extern QOR_PLATFORM_API const IID IID_QORBaseUnknown;
extern QOR_PLATFORM_API const IID IID_QORICreateInstance;
