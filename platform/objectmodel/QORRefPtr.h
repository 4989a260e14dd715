// Scoped holders of platform references, in the manner of a ref_ptr:
// QORRefPtr for objects of the object model (AddRef / Release) and
// QORReferencePtr for graphic materials and texture images (AddReference /
// SubReference). A holder gives its reference back when it goes, so an
// early return or an exception can neither leak it nor give it back twice;
// release() hands the reference on to a list, a material or a caller.
#pragma once

#include <utility>

struct QORAddRefCounting {
  template <class T>
  static void Take(T* object) { object->AddRef(); }
  template <class T>
  static void GiveBack(T* object) { object->Release(); }
};

struct QORAddReferenceCounting {
  template <class T>
  static void Take(T* object) { object->AddReference(); }
  template <class T>
  static void GiveBack(T* object) { object->SubReference(); }
};

template <class T, class Counting>
class QORBasicRefPtr {
public:
  QORBasicRefPtr() = default;
  // Adopts a reference that the caller holds already (one that a factory or
  // an out-parameter delivered).
  explicit QORBasicRefPtr(T* adopted) : _object(adopted) {}
  // Takes a reference of its own on object (null holds nothing).
  static QORBasicRefPtr Share(T* object) {
    if (object) Counting::Take(object);
    return QORBasicRefPtr(object);
  }
  ~QORBasicRefPtr() { reset(); }

  QORBasicRefPtr(const QORBasicRefPtr&) = delete;
  QORBasicRefPtr& operator=(const QORBasicRefPtr&) = delete;
  QORBasicRefPtr(QORBasicRefPtr&& other) noexcept : _object(other.release()) {}
  QORBasicRefPtr& operator=(QORBasicRefPtr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  T* get() const { return _object; }
  T* operator->() const { return _object; }
  T& operator*() const { return *_object; }
  explicit operator bool() const { return _object != nullptr; }

  // Gives back the reference held, then adopts another (or none).
  void reset(T* adopted = nullptr) {
    T* previous = std::exchange(_object, adopted);
    if (previous) Counting::GiveBack(previous);
  }
  // Hands the reference on: the holder holds nothing afterwards.
  T* release() { return std::exchange(_object, nullptr); }
  // For an out-parameter that delivers a reference: gives back the one
  // held, and lets the call fill the pointer, which the holder then adopts.
  T*& out() {
    reset();
    return _object;
  }

private:
  T* _object = nullptr;
};

template <class T>
using QORRefPtr = QORBasicRefPtr<T, QORAddRefCounting>;
template <class T>
using QORReferencePtr = QORBasicRefPtr<T, QORAddReferenceCounting>;
