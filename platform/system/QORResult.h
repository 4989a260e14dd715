// Result codes in the platform's component convention: a signed 32-bit status
// whose non-negative values mean success.
#pragma once

#include <cstdint>

typedef int32_t HRESULT;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

// Success is any value that is not negative.
constexpr bool QORSucceeded(HRESULT result) { return result >= 0; }
constexpr bool QORFailed(HRESULT result) { return result < 0; }

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (QORSucceeded(static_cast<HRESULT>(hr)))
#endif
#ifndef FAILED
#define FAILED(hr) (QORFailed(static_cast<HRESULT>(hr)))
#endif
