// The import manager over any source of entries: exact-name lookup, the
// entry size bound, the per-entry cache of element trees, buffers handed
// out with operator new, and images decoded from entries.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "QORDiagnosticRules.h"
#include "QORMetaClass.h"
#include "QORPixelImage.h"
#include "QORTexturePixelImage.h"
#include "QORWorkAhead.h"
#include "detail/QORInflateBudget.h"
#include "detail/QORLooksLikeXml.h"
#include "detail/QORXmlTreeBudget.h"
#include "detail/QORZephImportManagerImpl.h"
#include "detail/QORZephWorkAhead.h"

QORZephEntrySource::~QORZephEntrySource() = default;

void QORZephEntrySource::SetReadError(std::string text) {
  if (QORDiagnostics::IsEnabled()) _readError = std::move(text);
}

namespace {

std::string Quoted(const QORUnicodeString& name) { return "'" + name.ToUTF8() + "'"; }

// An entry whose bytes cannot be read, with the source's words for why.
QORDiagnostic UnreadableEntry(const QORUnicodeString& name, const QORZephEntrySource* source) {
  return QORDiagnosticError(QORDiagnosticRules::EntryUnreadable, "entry " + Quoted(name) + " cannot be read",
                            name.ToUTF8(), source ? source->GetReadError() : std::string());
}

constexpr size_t kMostEntriesAhead = 262144;
// libzip keeps some 350 bytes for each entry of an opening: the workers'
// openings of an archive hold at most this many entries together, and
// there are at most kMostOpenings of them (the decodes need no opening,
// and three readings keep well ahead of the walk).
constexpr size_t kMostEntriesOpened = 131072;
constexpr size_t kMostOpenings = 3;

// The bytes of entries parsed into trees not yet asked for again, kept so
// that a tree evicted before that request parses again without a read:
// the domain entries of an archive of many materials are parsed by the
// walk, and more of their trees than the archive's budget holds await the
// materials that name them. An entry's bytes are a tenth of its tree's
// charge or less. Only small entries' bytes are kept, by the rule of the
// buffers' kept copies: reading a small entry again costs its opening far
// more than its bytes, so the room goes furthest spent on them. (The
// reference list of 128,000 materials, parsed first, took 17 of the 32
// MiB, and 19,087 domain entries evicted before their materials were read
// again; alone, read again, it costs one inflate of its bytes.)
constexpr size_t kDefaultBytesForParse = 32u * 1024 * 1024;

// What a tree takes, some times its entry's bytes: the room made before a
// parse, and the measure of whether an archive's trees all fit its budget.
constexpr size_t kTreeBytesPerEntryByte = 8;

// A tree's share of a budget, in the unit that shows it.
std::string SizeText(size_t bytes) {
  return bytes >= (size_t{1} << 20) ? std::to_string(bytes >> 20) + " MiB"
                                    : std::to_string((bytes + 1023) >> 10) + " KiB";
}

}  // namespace

void QORZephImportManagerImpl::ReportReadFailure(int index, const QORUnicodeString& name) {
  QORDiagnostics::Report([&] { return ReadFailure(index, name); });
}

QORDiagnostic QORZephImportManagerImpl::ReadFailure(int index, const QORUnicodeString& name) const {
  if (index < 0)
    return QORDiagnosticError(QORDiagnosticRules::EntryMissing, "no entry " + Quoted(name) + " in the archive",
                              name.ToUTF8());
  if (_overInflateBudget) {
    const size_t inflated = (_source ? _source->GetInflatedBytes() : 0) + _inflatedAhead;
    return QORDiagnosticError(QORDiagnosticRules::EntryOverInflateBudget,
                              "entry " + Quoted(name) + " is refused: reading it would pass the archive's budget of " +
                                  std::to_string(QORInflateBudget::ArchiveBytes() >> 20) + " MiB of inflated bytes (" +
                                  std::to_string(inflated >> 20) + " MiB inflated so far)",
                              name.ToUTF8());
  }
  return UnreadableEntry(name, _source.get());
}

QORZephImportManagerImpl::QORZephImportManagerImpl(std::unique_ptr<QORZephEntrySource> source)
    : _source(std::move(source)), _limit(static_cast<size_t>(MaxEntrySize)), _bytesForParseLimit(kDefaultBytesForParse) {
  const int count = _source ? _source->GetCount() : 0;
  _names.reserve(static_cast<size_t>(count));
  _documents.resize(static_cast<size_t>(count));
  _firstByName.reserve(static_cast<size_t>(count));
  _firstOfItsName.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    _names.emplace_back(_source->GetName(i));
    _firstOfItsName[static_cast<size_t>(i)] = _firstByName.try_emplace(_names.back(), i).second;
  }
}

QORZephImportManagerImpl::~QORZephImportManagerImpl() {
  if (_workAhead) QORWorkAheadWorker::Remove(_workAhead.get());
}

int QORZephImportManagerImpl::FindEntry(const QORUnicodeString& name) const {
  // Names compare exactly; should an archive hold a name twice, the first
  // entry of that name is the one found. Most requests name the entry whose
  // name was asked for last (a host's walk in archive order) or one of the
  // few named again and again (the reference and image lists): those are
  // told by comparing the name with theirs, before the map is asked. A
  // name the map answers takes the place of the one told least often (a
  // material's own entry, named once), the oldest of those.
  if (_lastNamed >= 0 && _firstOfItsName[static_cast<size_t>(_lastNamed)] &&
      _names[static_cast<size_t>(_lastNamed)] == name)
    return _lastNamed;
  for (Found& found : _found) {
    if (found.index < 0 || _names[static_cast<size_t>(found.index)] != name) continue;
    if (found.told < std::numeric_limits<unsigned>::max()) ++found.told;
    return found.index;
  }
  const auto mapped = _firstByName.find(name);
  if (mapped == _firstByName.end()) return -1;
  Found* least = &_found[0];
  for (Found& found : _found)
    if (found.told < least->told || (found.told == least->told && found.placed < least->placed)) least = &found;
  *least = {mapped->second, 1, ++_placed};
  return mapped->second;
}

size_t QORZephImportManagerImpl::ReadLimit() const {
  const size_t budget = QORInflateBudget::ArchiveBytes();
  const size_t inflated = (_source ? _source->GetInflatedBytes() : 0) + _inflatedAhead;
  const size_t left = budget > inflated ? budget - inflated : 0;
  return std::min(_limit, left);
}

HRESULT QORZephImportManagerImpl::ReadEntry(int index, unsigned char*& bytes, size_t& size, Ahead* ahead) {
  bytes = nullptr;
  size = 0;
  _overInflateBudget = false;
  if (ahead) {
    ahead->bytesTaken = false;
    ahead->tree.reset();
  }
  if (index < 0 || !_source) return E_FAIL;
  // What the inflate budget has left bounds the read like the entry size
  // bound does: a zip entry declaring more is refused before any of it is
  // inflated, and none past the budget is taken from the work ahead either,
  // whose reading then stops at its window.
  const size_t limit = ReadLimit();
  QORZephWorkAhead::Taken taken;
  if (ahead && _workAhead && limit > 0 && _workAhead->TakeEntry(*_source, index, limit, ahead->treeBudget, taken)) {
    bytes = taken.bytes.release();
    size = taken.size;
    _inflatedAhead += size;
    ahead->bytesTaken = true;
    ahead->tree = std::move(taken.tree);
    return S_OK;
  }
  ++_readCount;
  const HRESULT result = _source->Read(index, limit, bytes, size);
  _overInflateBudget = result == QOR_E_ENTRY_OVER_LIMIT && limit < _limit;
  return result;
}

HRESULT QORZephImportManagerImpl::ReadNamedEntry(const QORUnicodeString& name, unsigned char*& bytes, size_t& size) {
  const int index = FindEntry(name);
  const HRESULT result = ReadEntry(index, bytes, size);
  if (FAILED(result)) ReportReadFailure(index, name);
  return result;
}

void QORZephImportManagerImpl::Load(int index, const QORUnicodeString& name) {
  Kept& cached = _documents[static_cast<size_t>(index)];
  unsigned char* bytes = nullptr;
  size_t size = 0;
  std::unique_ptr<QORLightXmlDocument> document;
  const bool diagnose = QORDiagnostics::IsEnabled();
  // The entry's own budget, or what the archive's budget has beside the
  // trees held now, whichever is less: trees let go are evicted for it.
  const size_t archiveBudget = QORXmlTreeBudget::ArchiveBytes();
  const size_t entryBudget = QORXmlTreeBudget::EntryBytes();
  const size_t room = archiveBudget > _heldBytes ? archiveBudget - _heldBytes : 0;
  const size_t budget = std::min(entryBudget, room);
  // A damaged or oversized entry is remembered as unparsable as well: its
  // bytes would not change on a second read.
  bool takenAhead = false;
  Ahead ahead;
  ahead.treeBudget = budget;
  HRESULT read = E_FAIL;
  if (cached.bytes && cached.byteCount <= ReadLimit()) {
    // Bytes kept from the parse before the tree was evicted: counted
    // against the inflate budget as a read would be, so that which later
    // entries the budget refuses stays the same.
    bytes = cached.bytes.release();
    size = cached.byteCount;
    _bytesForParse -= size;
    _inflatedAhead += size;
    _overInflateBudget = false;
    cached.byteCount = 0;
    read = S_OK;
  } else {
    FreeBytes(cached);
    read = ReadEntry(index, bytes, size, &ahead);
    takenAhead = ahead.bytesTaken;
  }
  if (SUCCEEDED(read)) {
    ++_parseCount;
    std::string why;
    // Room for the parse before it runs (a tree takes some times its
    // entry's bytes), and exactly its tree's share after.
    EvictFor(std::min(budget, size > budget / kTreeBytesPerEntryByte ? budget : size * kTreeBytesPerEntryByte),
             archiveBudget);
    // A tree a worker parsed is the one this parse would build: it took no
    // more of its budget than this one allows. It is numbered now, in the
    // order the trees of this thread's parses are.
    HRESULT parsed = S_OK;
    if (ahead.tree) {
      document = std::move(ahead.tree);
      document->Number();
    } else {
      parsed = QORLightXmlDocument::Parse(bytes, size, document, diagnose ? &why : nullptr, budget);
    }
    if (document) {
      _treeBytes += document->GetByteCount();
      EvictFor(0, archiveBudget);
    }
    if (!document && diagnose) {
      try {
        const std::string text = name.ToUTF8();
        const std::string budgets = " (XML tree budgets: " + std::to_string(entryBudget >> 20) + " MiB an entry, " +
                                    std::to_string(archiveBudget >> 20) + " MiB an archive)";
        // Past the entry's own budget the parse names it; past what the
        // archive's budget has beside the trees in use, those are named.
        const std::string refusal =
            budget < entryBudget ? "its element tree needs more than the archive's budget of " +
                                       std::to_string(archiveBudget >> 20) + " MiB has beside the trees in use, " +
                                       HeldTreesText()
                                 : why;
        cached.failure = std::make_unique<QORDiagnostic>(
            parsed == QOR_E_OVER_BUDGET
                ? QORDiagnosticError(QORDiagnosticRules::EntryOverBudget, "entry " + Quoted(name) + " is refused: " + refusal + budgets,
                                     text)
            : QORLooksLikeXml(text, bytes, size)
                ? QORDiagnosticError(QORDiagnosticRules::EntryNotWellFormed, "entry " + Quoted(name) + " is not well-formed XML",
                                     text, why)
                : QORDiagnosticNote(QORDiagnosticRules::EntryNotXml, "entry " + Quoted(name) + " is not XML", text, why));
      } catch (const std::bad_alloc&) {
      }
    }
    if (!document || !KeepBytes(cached, bytes, size, takenAhead)) {
      if (takenAhead)
        _workAhead->GiveBack(QORDecodeAhead::Bytes(bytes));
      else
        ::operator delete(bytes);
    }
  } else if (diagnose) {
    try {
      cached.failure = std::make_unique<QORDiagnostic>(ReadFailure(index, name));
    } catch (const std::bad_alloc&) {
    }
  }
  cached.asked = true;
  cached.requests = 0;
  cached.document = std::move(document);
}

std::string QORZephImportManagerImpl::HeldTreesText() const {
  std::vector<int> held;
  for (int index : _held)
    if (index >= 0) held.push_back(index);
  if (held.empty()) return "none";
  auto bytesOf = [&](int index) { return _documents[static_cast<size_t>(index)].document->GetByteCount(); };
  std::stable_sort(held.begin(), held.end(), [&](int a, int b) { return bytesOf(a) > bytesOf(b); });
  constexpr size_t kNamed = 3;
  std::string text = SizeText(_heldBytes) + " held by " + std::to_string(held.size()) +
                     (held.size() == 1 ? " tree: " : " trees: ");
  for (size_t i = 0; i < held.size() && i < kNamed; ++i) {
    if (i > 0) text += ", ";
    text += Quoted(_names[static_cast<size_t>(held[i])]) + " " + SizeText(bytesOf(held[i]));
  }
  if (held.size() > kNamed) text += ", ...";
  return text;
}

void QORZephImportManagerImpl::Link(int index) {
  Kept& kept = _documents[static_cast<size_t>(index)];
  EvictionList& list = _lists[EvictionListOf(kept.requests)];
  kept.list = static_cast<signed char>(EvictionListOf(kept.requests));
  kept.older = list.newest;
  kept.newer = -1;
  if (list.newest >= 0)
    _documents[static_cast<size_t>(list.newest)].newer = index;
  else
    list.oldest = index;
  list.newest = index;
}

void QORZephImportManagerImpl::Unlink(int index) {
  Kept& kept = _documents[static_cast<size_t>(index)];
  if (kept.list < 0) return;
  EvictionList& list = _lists[kept.list];
  if (kept.older >= 0)
    _documents[static_cast<size_t>(kept.older)].newer = kept.newer;
  else
    list.oldest = kept.newer;
  if (kept.newer >= 0)
    _documents[static_cast<size_t>(kept.newer)].older = kept.older;
  else
    list.newest = kept.older;
  kept.older = kept.newer = -1;
  kept.list = -1;
}

void QORZephImportManagerImpl::Drop(int index, bool evicted) {
  Kept& kept = _documents[static_cast<size_t>(index)];
  Unlink(index);
  if (kept.heldAt != kNotHeld) {
    _held[kept.heldAt] = -1;
    if (kept.document) _heldBytes -= std::min(_heldBytes, kept.document->GetByteCount());
  }
  if (kept.document) _treeBytes -= std::min(_treeBytes, kept.document->GetByteCount());
  if (!evicted) FreeBytes(kept);
  Kept left;
  left.evicted = evicted;
  left.byteCount = kept.byteCount;
  left.bytes = std::move(kept.bytes);
  kept = std::move(left);
}

bool QORZephImportManagerImpl::TreesFit() const {
  if (!_xmlEntryBytesKnown) {
    for (int i = 0; i < static_cast<int>(_names.size()); ++i) {
      size_t size = 0;
      uint32_t crc = 0;
      if (QORLooksLikeXml(_source->GetName(i), nullptr, 0) && _source->GetRecord(i, size, crc)) _xmlEntryBytes += size;
    }
    _xmlEntryBytesKnown = true;
  }
  return _xmlEntryBytes <= QORXmlTreeBudget::ArchiveBytes() / kTreeBytesPerEntryByte;
}

bool QORZephImportManagerImpl::KeepBytes(Kept& kept, unsigned char* bytes, size_t size, bool takenAhead) {
  // Kept only for a tree parsed for its first request (the walk's, or the
  // library's for an entry the walk has not reached), and freed at the
  // next; a tree parsed again after an eviction has had its second. Where
  // the archive's trees all fit its budget, none is evicted that awaits
  // its second request, and the bytes would only take memory (and the
  // copy of a worker's block time).
  if (kept.evicted || kept.bytes || size > QORKeptEntryBytes::kMostEntryBytes ||
      _bytesForParse > _bytesForParseLimit || size > _bytesForParseLimit - _bytesForParse || TreesFit())
    return false;
  if (takenAhead) {
    // A worker's block is copied into this thread's memory and goes back
    // at once: kept until the second request, it would hold its place in
    // the worker's malloc arena, which this thread's allocations never
    // reuse (at 128,000 materials 33 MiB more at the peak).
    auto* copy = static_cast<unsigned char*>(::operator new(size, std::nothrow));
    if (!copy) return false;
    if (size > 0) std::memcpy(copy, bytes, size);
    _workAhead->GiveBack(QORDecodeAhead::Bytes(bytes));
    bytes = copy;
  }
  kept.bytes.reset(bytes);
  kept.byteCount = size;
  _bytesForParse += size;
  return true;
}

void QORZephImportManagerImpl::FreeBytes(Kept& kept) {
  if (!kept.bytes) return;
  _bytesForParse -= std::min(_bytesForParse, kept.byteCount);
  kept.byteCount = 0;
  kept.bytes.reset();
}

void QORZephImportManagerImpl::EvictFor(size_t extra, size_t budget) {
  for (EvictionList& list : _lists) {
    while (list.oldest >= 0 && (_treeBytes > budget || extra > budget - _treeBytes)) Drop(list.oldest, true);
  }
}

void QORZephImportManagerImpl::LetGoSince(size_t mark) {
  while (_held.size() > mark) {
    const int index = _held.back();
    _held.pop_back();
    if (index < 0) continue;
    Kept& kept = _documents[static_cast<size_t>(index)];
    kept.heldAt = kNotHeld;
    _heldBytes -= std::min(_heldBytes, kept.document->GetByteCount());
    Link(index);
  }
}

HRESULT QORZephImportManagerImpl::GetEntryRootElement(const QORUnicodeString& name, QORLightXmlElementItf*& root) {
  root = nullptr;
  const int index = FindEntry(name);
  if (index < 0) {
    ReportReadFailure(index, name);
    return E_FAIL;
  }

  if (!_workAheadAsked) StartWorkAhead();
  Kept& cached = _documents[static_cast<size_t>(index)];
  if (!cached.asked) Load(index, name);
  if (!cached.document) {
    QORDiagnostics::Report([&] {
      if (cached.failure) return *cached.failure;
      return QORDiagnosticError(QORDiagnosticRules::EntryUnusable,
                                "entry " + Quoted(name) + " cannot be read or parsed", name.ToUTF8());
    });
    return E_FAIL;
  }
  root = cached.document->GetRoot();
  if (!root) return E_FAIL;
  if (cached.requests < std::numeric_limits<int>::max()) ++cached.requests;
  // Asked for again: what awaited the tree has it now.
  if (cached.requests > 1) FreeBytes(cached);
  if (cached.heldAt == kNotHeld) {
    Unlink(index);
    _held.push_back(index);
    cached.heldAt = _held.size() - 1;
    _heldBytes += cached.document->GetByteCount();
  }
  return S_OK;
}

HRESULT QORZephImportManagerImpl::ReleaseEntryRootElement(const QORUnicodeString& name) {
  const int index = FindEntry(name);
  if (index < 0) return E_FAIL;
  if (!_documents[static_cast<size_t>(index)].asked) return S_FALSE;
  Drop(index);
  return S_OK;
}

HRESULT QORZephImportManagerImpl::GetEntryBuffer(const QORUnicodeString& name, unsigned char*& buffer, int& size) {
  buffer = nullptr;
  size = 0;
  const int index = FindEntry(name);
  // A kept copy answers as a read would: within the same bounds, and its
  // bytes counted against the inflate budget as if inflated again, so that
  // which later entries that budget refuses stays the same.
  size_t kept = 0;
  const unsigned char* copy = index >= 0 ? _keptBytes.Find(index, kept) : nullptr;
  if (copy && kept <= ReadLimit()) {
    if (auto* bytes = static_cast<unsigned char*>(::operator new(kept ? kept : 1, std::nothrow))) {
      if (kept) std::memcpy(bytes, copy, kept);
      _inflatedAhead += kept;
      _overInflateBudget = false;
      buffer = bytes;
      size = static_cast<int>(kept);
      return S_OK;
    }
  }
  unsigned char* bytes = nullptr;
  size_t length = 0;
  const HRESULT result = ReadEntry(index, bytes, length);
  if (FAILED(result)) {
    ReportReadFailure(index, name);
    return result;
  }
  // Only what read whole and checked is kept; a damaged entry is read (and
  // fails) again on every request.
  _keptBytes.Keep(index, bytes, length);
  buffer = bytes;
  size = static_cast<int>(length);  // the bound keeps it within an int
  return S_OK;
}

void QORZephImportManagerImpl::StartWorkAhead() {
  if (!QORWorkAhead::IsAllowed()) return;
  _workAheadAsked = true;
  // A second reading of an archive of very many entries would double
  // libzip's memory for them; such an archive is read by the walk alone.
  if (_names.empty() || _names.size() > kMostEntriesAhead) return;
  try {
    QORZephEntrySource::Reopener reopen = _source->GetReopener();
    if (!reopen) return;
    std::vector<int> images;
    for (int i = 0; i < static_cast<int>(_names.size()); ++i)
      if (QOREndsWithAnyCase(_source->GetName(i), ".png")) images.push_back(i);
    const size_t openings =
        std::min({size_t{QORWorkAheadWorker::Count()}, kMostOpenings, kMostEntriesOpened / _names.size()});
    // The workers parse too while the archive's trees can all stay within
    // its budget. Beyond it, trees are evicted and those asked for again
    // parsed again on this thread: trees built on the workers live in
    // their malloc arenas and those built here in this thread's, and what
    // each arena keeps at its most adds up (at 128,000 materials, 45 MiB
    // more at the peak, for no time saved).
    const size_t treeBudget = TreesFit() ? QORXmlTreeBudget::EntryBytes() : 0;
    auto task = std::make_shared<QORZephWorkAhead>(std::move(reopen), _names.size(), openings, std::move(images),
                                                   _limit, treeBudget);
    if (QORWorkAheadWorker::Add(task)) _workAhead = std::move(task);
  } catch (const std::bad_alloc&) {
    // Nothing ahead: the walk and the loads do it all themselves.
  }
}

int QORZephImportManagerImpl::GetEntryCount() const { return static_cast<int>(_names.size()); }

QORUnicodeString QORZephImportManagerImpl::GetEntryName(int index) const {
  if (index < 0 || index >= GetEntryCount()) return QORUnicodeString();
  _lastNamed = index;
  return _names[static_cast<size_t>(index)];
}

HRESULT QORZephImportManagerImpl::GetTextureObject(const QORUnicodeString& name, QORBaseUnknown*& object) {
  object = nullptr;
  unsigned char* bytes = nullptr;
  size_t size = 0;
  const HRESULT result = ReadNamedEntry(name, bytes, size);
  if (FAILED(result)) return result;
  QORPixelImage* decoded = QORDecodePixelImage(bytes, static_cast<long long>(size));
  ::operator delete(bytes);
  if (!decoded) {
    QORDiagnostics::Report([&] {
      return QORDiagnosticError(QORDiagnosticRules::EntryNotImage,
                                "entry " + Quoted(name) + " does not decode as an image", name.ToUTF8());
    });
    return E_FAIL;
  }
  QORTexturePixelImage* texture = nullptr;
  try {
    texture = new QORTexturePixelImage(*decoded);  // copies the pixels: may run out of memory
  } catch (const std::bad_alloc&) {
    texture = nullptr;
  }
  decoded->Release();
  if (!texture) return E_OUTOFMEMORY;
  if (!texture->GetPixels()) {  // the copy got no pixel storage
    texture->Destroy();
    return E_OUTOFMEMORY;
  }
  texture->AddReference();  // the caller's, given back with Release
  object = texture;
  return S_OK;
}

void QORZephImportManagerImpl::SetEntrySizeLimit(long long limit) {
  _limit = (limit < 0 || limit > MaxEntrySize) ? static_cast<size_t>(MaxEntrySize) : static_cast<size_t>(limit);
}

QORMetaClass* QORZephImportManagerImpl::MetaObject() {
  static QORMetaClass* interfaceMeta = fct_RetrieveMetaObject(
      "QORIZephImportManager", QORClassKindInterface, QORBaseUnknown::MetaObject(), "", "", 0);
  static QORMetaClass* meta =
      fct_RetrieveMetaObject("QORZephImportManager", QORClassKindComponent, interfaceMeta, "QORZephImportManager", "",
                             static_cast<int>(sizeof(QORZephImportManagerImpl)));
  return meta;
}

QORMetaClass* QORZephImportManagerImpl::GetMetaObject() const { return MetaObject(); }

HRESULT QORZephSetEntrySizeLimit(QORIZephImportManager* manager, long long limit) {
  auto* impl = dynamic_cast<QORZephImportManagerImpl*>(manager);
  if (!impl) return E_INVALIDARG;
  impl->SetEntrySizeLimit(limit);
  return S_OK;
}

HRESULT QORZephSetKeptEntryBytes(QORIZephImportManager* manager, size_t bytes) {
  auto* impl = dynamic_cast<QORZephImportManagerImpl*>(manager);
  if (!impl) return E_INVALIDARG;
  impl->SetKeptEntryBytes(bytes);
  return S_OK;
}

HRESULT QORZephSetBytesForParse(QORIZephImportManager* manager, size_t bytes) {
  auto* impl = dynamic_cast<QORZephImportManagerImpl*>(manager);
  if (!impl) return E_INVALIDARG;
  impl->SetBytesForParse(bytes);
  return S_OK;
}

int QORZephGetReadCount(QORIZephImportManager* manager) {
  auto* impl = dynamic_cast<QORZephImportManagerImpl*>(manager);
  return impl ? impl->GetReadCount() : -1;
}

int QORZephGetParseCount(QORIZephImportManager* manager) {
  auto* impl = dynamic_cast<QORZephImportManagerImpl*>(manager);
  return impl ? impl->GetParseCount() : -1;
}

size_t QORZephGetTreeBytes(QORIZephImportManager* manager) {
  auto* impl = dynamic_cast<QORZephImportManagerImpl*>(manager);
  return impl ? impl->GetTreeBytes() : 0;
}
