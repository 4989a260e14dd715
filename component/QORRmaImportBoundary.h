// The plug-in's allocation policy at its edge. Inside the plug-in every
// allocation throws std::bad_alloc on failure (plain new, the standard
// containers, the strings); nothing inside tests for null. The calls the
// platform makes into the plug-in run through Guarded, the one place where
// an exception is turned into the result the platform expects, so that none
// crosses into the platform.
#pragma once

#include <exception>
#include <new>

#include "QORResult.h"

namespace QORRmaImportBoundary {

// Runs work and returns its result; onOutOfMemory when memory ran out,
// onOtherFailure when any other exception escaped.
template <class Work>
HRESULT Guarded(Work&& work, HRESULT onOutOfMemory = E_OUTOFMEMORY, HRESULT onOtherFailure = E_FAIL) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return onOutOfMemory;
  } catch (...) {
    return onOtherFailure;
  }
}

// Runs work and returns the object it makes; null when any exception
// escaped.
template <class Work>
auto GuardedObject(Work&& work) noexcept -> decltype(work()) {
  try {
    return work();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace QORRmaImportBoundary
