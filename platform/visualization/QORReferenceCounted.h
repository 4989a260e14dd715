// The reference counting of the visualization library's counted objects,
// graphic materials and texture images, written once: a new object carries
// no reference; AddReference and SubReference count references, and the
// SubReference that gives back the last one frees the object (one given
// back that was never taken does nothing); Destroy frees an object that
// carries no reference and leaves a referenced one alive. AddRef / Release
// work on the same count. A copy starts without references.
#pragma once

#include <utility>

template <class Base>
class QORReferenceCounted : public Base {
public:
  void AddReference() {
    ++_references;
    this->_refCount = static_cast<unsigned long>(_references);
  }
  void SubReference() {
    if (_references <= 0) return;
    --_references;
    this->_refCount = static_cast<unsigned long>(_references);
    if (_references == 0) delete this;
  }
  int GetReferenceNumber() const { return _references; }
  void Destroy() {
    if (_references == 0) delete this;
  }

  unsigned long AddRef() override {
    AddReference();
    return static_cast<unsigned long>(_references);
  }
  unsigned long Release() override {
    if (_references <= 0) return 0;
    const unsigned long remaining = static_cast<unsigned long>(_references - 1);
    SubReference();
    return remaining;
  }

protected:
  // Whatever Base is made from; the object model's own count starts at 1,
  // this one at none.
  template <class... Args>
  explicit QORReferenceCounted(Args&&... args) : Base(std::forward<Args>(args)...) {
    this->_refCount = 0;
  }
  QORReferenceCounted(const QORReferenceCounted& other) : Base(other) { this->_refCount = 0; }
  QORReferenceCounted& operator=(const QORReferenceCounted&) = delete;
  ~QORReferenceCounted() override = default;

private:
  int _references = 0;
};
