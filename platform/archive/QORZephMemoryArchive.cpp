// Archives whose entries the host already holds in memory.
#include <algorithm>
#include <new>
#include <string>

#include "QORZephArchive.h"
#include "detail/QORZephImportManagerImpl.h"

namespace {

// Serves entries from a private copy of the host's list, so the host may change or free its own
// once FromEntries returns. FromEntries hands this source to a new import manager, and Read gives
// out a fresh buffer per call.
class QORZephMemorySource final : public QORZephEntrySource {
public:
  explicit QORZephMemorySource(const std::vector<QORZephArchive::Entry>& entries) {
    // Names ending in '/' are dropped, so indexes count only the kept entries: with "a/" then
    // "a/x", index 0 is "a/x". The empty test must come first, as back() needs a character.
    for (const auto& entry : entries)
      if (entry.name.empty() || entry.name.back() != '/') _entries.push_back(entry);
  }

  int GetCount() const override { return static_cast<int>(_entries.size()); }
  const std::string& GetName(int index) const override { return _entries[static_cast<size_t>(index)].name; }

  HRESULT Read(int index, size_t limit, unsigned char*& bytes, size_t& size) override {
    if (!BeginRead(index, bytes, size)) return E_FAIL;
    const std::vector<unsigned char>& source = _entries[static_cast<size_t>(index)].bytes;
    // A size equal to the limit still passes.
    if (source.size() > limit) {
      SetReadError(std::to_string(source.size()) + " bytes, more than the limit of " + std::to_string(limit));
      return QOR_E_ENTRY_OVER_LIMIT;
    }
    // Raw storage, to be released with ::operator delete; an empty entry gets one byte but reports
    // size 0.
    unsigned char* buffer = static_cast<unsigned char*>(::operator new(std::max<size_t>(1, source.size()), std::nothrow));
    if (!buffer) {
      SetReadError("out of memory");
      return E_OUTOFMEMORY;
    }
    std::copy(source.begin(), source.end(), buffer);
    CountInflated(source.size());
    bytes = buffer;
    size = source.size();
    return S_OK;
  }

private:
  std::vector<QORZephArchive::Entry> _entries;
};

}  // namespace

HRESULT QORZephArchive::FromEntries(const std::vector<Entry>& entries, QORIZephImportManager*& manager) {
  manager = nullptr;
  try {
    // Copying the entries can also throw; manager then stays null.
    manager = new QORZephImportManagerImpl(std::make_unique<QORZephMemorySource>(entries));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
