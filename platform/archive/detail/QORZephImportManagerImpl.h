// The import manager shared by every kind of archive, over a source of
// entries. Internal to the archive importer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "QORDiagnostics.h"
#include "QORIZephImportManager.h"
#include "QORKeptEntryBytes.h"
#include "QORLightXmlDocument.h"

// Where the bytes of the entries come from.
class QORZephEntrySource {
public:
  virtual ~QORZephEntrySource();
  // Entries in archive order; directories are not entries.
  virtual int GetCount() const = 0;
  virtual const std::string& GetName(int index) const = 0;
  // The whole entry in a block from ::operator new (at least one byte, even
  // for an empty entry). An entry larger than limit gives
  // QOR_E_ENTRY_OVER_LIMIT, one damaged or unreadable another negative
  // result; either way nothing is allocated.
  virtual HRESULT Read(int index, size_t limit, unsigned char*& bytes, size_t& size) = 0;
  // The bytes every Read so far produced, those of failed reads included.
  size_t GetInflatedBytes() const { return _inflated; }

  // Makes a second, independent reading of the same archive, for a worker
  // thread (the work ahead, QORWorkAhead.h); empty for a source that has
  // none. It needs nothing of this source, which may be gone when it runs.
  using Reopener = std::function<std::unique_ptr<QORZephEntrySource>()>;
  virtual Reopener GetReopener() const { return {}; }
  // What this source's own directory says of an entry: its size once
  // inflated and its CRC-32. Bytes of another reading are taken for the
  // entry only when they match it. False for a source without them.
  virtual bool GetRecord(int index, size_t& size, uint32_t& crc) const {
    (void)index, (void)size, (void)crc;
    return false;
  }

  // Why the last Read failed, in the words of the library that read it;
  // kept only while diagnostics are collected.
  const std::string& GetReadError() const { return _readError; }

protected:
  void SetReadError(std::string text);
  void CountInflated(size_t bytes) { _inflated += bytes; }
  // The start of every Read: nothing handed out, no error yet; false when
  // index names no entry.
  bool BeginRead(int index, unsigned char*& bytes, size_t& size) {
    bytes = nullptr;
    size = 0;
    _readError.clear();
    return index >= 0 && index < GetCount();
  }

private:
  std::string _readError;
  size_t _inflated = 0;
};

// An entry larger than the limit it was read with.
constexpr HRESULT QOR_E_ENTRY_OVER_LIMIT = static_cast<HRESULT>(0x80040202u);

class QORZephImportManagerImpl final : public QORIZephImportManager {
public:
  explicit QORZephImportManagerImpl(std::unique_ptr<QORZephEntrySource> source);
  ~QORZephImportManagerImpl() override;

  HRESULT GetEntryRootElement(const QORUnicodeString& name, QORLightXmlElementItf*& root) override;
  HRESULT ReleaseEntryRootElement(const QORUnicodeString& name) override;
  size_t GetHoldMark() const override { return _held.size(); }
  void LetGoSince(size_t mark) override;
  HRESULT GetEntryBuffer(const QORUnicodeString& name, unsigned char*& buffer, int& size) override;
  int GetEntryCount() const override;
  QORUnicodeString GetEntryName(int index) const override;
  HRESULT GetTextureObject(const QORUnicodeString& name, QORBaseUnknown*& object) override;

  QORMetaClass* GetMetaObject() const override;
  static QORMetaClass* MetaObject();

  // Lowers the entry size bound below MaxEntrySize (tests reach the bound
  // without writing huge entries). Values outside 0..MaxEntrySize restore
  // MaxEntrySize.
  void SetEntrySizeLimit(long long limit);
  // At most bytes of entries read for GetEntryBuffer kept (0: every request
  // reads its entry).
  void SetKeptEntryBytes(size_t bytes) { _keptBytes.SetCapacity(bytes); }
  // At most bytes of entries kept for parsing evicted trees again (0: an
  // evicted tree's entry is read again).
  void SetBytesForParse(size_t bytes) { _bytesForParseLimit = bytes; }
  // How many parses this manager ran (successful or not), and how many
  // reads of entries reached its source.
  int GetParseCount() const { return _parseCount; }
  int GetReadCount() const { return _readCount; }
  // What the trees alive take, as charged against the archive's budget.
  size_t GetTreeBytes() const { return _treeBytes; }

private:
  int FindEntry(const QORUnicodeString& name) const;
  // What Load takes from the work ahead in place of a read: the bytes a
  // worker read (bytesTaken: given back with QORZephWorkAhead::GiveBack),
  // and the tree it parsed from them when that parse took no more than
  // treeBudget.
  struct Ahead {
    size_t treeBudget = 0;
    bool bytesTaken = false;
    std::unique_ptr<QORLightXmlDocument> tree;  // not numbered yet
  };
  // Reads the entry, within the entry size bound and what the archive's
  // inflate budget has left; with ahead, taken from the work ahead when a
  // worker read it already. The one place where a worker's bytes and trees
  // come in.
  HRESULT ReadEntry(int index, unsigned char*& bytes, size_t& size, Ahead* ahead = nullptr);
  // The most a read may inflate now: the entry size bound, or what the
  // archive's inflate budget has left if that is less.
  size_t ReadLimit() const;
  // Why the entry at index could not be read (the last ReadEntry).
  QORDiagnostic ReadFailure(int index, const QORUnicodeString& name) const;
  // The entry of that name, read whole; a missing or unreadable one is told
  // to the diagnostics.
  HRESULT ReadNamedEntry(const QORUnicodeString& name, unsigned char*& bytes, size_t& size);
  // Tells the diagnostics why the entry at index cannot be read (or is
  // missing when index is negative).
  void ReportReadFailure(int index, const QORUnicodeString& name);
  // At the first request while the platform allows it: the entries are
  // read, and the PNG images decoded, ahead on the worker.
  void StartWorkAhead();
  // Reads and parses the entry, evicting kept trees to make room for it;
  // its tree or why it has none goes in its slot.
  void Load(int index, const QORUnicodeString& name);
  // Why the archive's budget could not take an entry's tree: the trees
  // held then, the largest first.
  std::string HeldTreesText() const;

  std::unique_ptr<QORZephEntrySource> _source;
  std::vector<QORUnicodeString> _names;
  // Name -> index of the first entry of that name; by index, whether it is
  // that first one.
  std::unordered_map<QORUnicodeString, int> _firstByName;
  std::vector<bool> _firstOfItsName;
  // The entry whose name GetEntryName gave last, and a few entries
  // FindEntry found (each the first entry of its name): told before the map
  // is asked, with how often each was told and when it was placed.
  mutable int _lastNamed = -1;
  struct Found {
    int index = -1;
    unsigned told = 0;
    unsigned long long placed = 0;
  };
  mutable std::array<Found, 4> _found;
  mutable unsigned long long _placed = 0;
  size_t _limit;
  // Bytes counted as inflated beside the source's own: those the workers
  // inflated and the walk took, and the kept copies handed out; and
  // whether the last read was refused for the inflate budget.
  size_t _inflatedAhead = 0;
  QORKeptEntryBytes _keptBytes;
  bool _overInflateBudget = false;

  // By entry index: its tree, once asked for; a null tree of an entry asked
  // for remembers that the entry does not parse, so it is not read again,
  // and why (kept while diagnostics are collected), told again on every
  // later request. A tree is either held (its position in _held) or kept
  // in one of the eviction lists below.
  static constexpr size_t kNotHeld = static_cast<size_t>(-1);
  struct Kept {
    bool asked = false;
    std::unique_ptr<QORLightXmlDocument> document;
    std::unique_ptr<QORDiagnostic> failure;
    size_t heldAt = kNotHeld;
    int requests = 0;  // since it was parsed
    // Links of the eviction list the tree is in, while it is let go.
    int older = -1;
    int newer = -1;
    signed char list = -1;
    // The entry's bytes, kept from its parse while the tree may be evicted
    // before the request that it awaits: parsed again from them, it is not
    // read again (see KeepBytes).
    struct FreeBlock {
      void operator()(unsigned char* block) const { ::operator delete(block); }
    };
    bool evicted = false;  // since it was last read or released
    size_t byteCount = 0;
    // The main thread's own block: a worker's bytes are copied (KeepBytes).
    std::unique_ptr<unsigned char, FreeBlock> bytes;
  };
  std::vector<Kept> _documents;

  // Trees let go, in the order they are evicted in: most entries are
  // asked for twice in an import, once by the host's walk and once by the
  // library for the material that names them, so a tree asked for twice is
  // evicted first, one asked for once (it may still be awaited) next, and
  // one asked for more often (the reference and image lists, read for
  // every material) last; within each, the one let go longest ago first.
  struct EvictionList {
    int oldest = -1;
    int newest = -1;
  };
  static constexpr int kEvictionLists = 3;
  static int EvictionListOf(int requests) { return requests == 2 ? 0 : requests < 2 ? 1 : 2; }
  EvictionList _lists[kEvictionLists];
  void Link(int index);
  void Unlink(int index);
  // Evicts let-go trees until those alive and extra more fit within budget
  // (or none is left to evict).
  void EvictFor(size_t extra, size_t budget);
  // Drops the tree; evicted, an entry keeps the bytes it was parsed from.
  void Drop(int index, bool evicted = false);
  // Keeps the bytes of an entry just parsed into a tree that is yet to be
  // asked for again, within SetBytesForParse's bound; false when they are not
  // kept (the caller frees them).
  bool KeepBytes(Kept& kept, unsigned char* bytes, size_t size, bool takenAhead);
  // Whether the trees of all the archive's XML entries (by the sizes its
  // directory records) can stay within its budget at once, each taking
  // kTreeBytesPerEntryByte times its entry's bytes: then the workers parse
  // too, and no bytes are kept for a second parse.
  bool TreesFit() const;
  // The XML entries' bytes, summed at the first call.
  mutable size_t _xmlEntryBytes = 0;
  mutable bool _xmlEntryBytesKnown = false;
  // Frees the kept bytes of an entry.
  void FreeBytes(Kept& kept);
  size_t _bytesForParse = 0;
  size_t _bytesForParseLimit;
  int _readCount = 0;

  // The held trees' entries, in the order they were first held; -1 where
  // one was released while held.
  std::vector<int> _held;
  size_t _heldBytes = 0;
  size_t _treeBytes = 0;  // every tree alive, held or kept
  int _parseCount = 0;
  bool _workAheadAsked = false;
  std::shared_ptr<class QORZephWorkAhead> _workAhead;
};

// Test access to a manager made by QORZephArchive (E_INVALIDARG for any
// other object).
QOR_PLATFORM_API HRESULT QORZephSetEntrySizeLimit(QORIZephImportManager* manager, long long limit);
QOR_PLATFORM_API int QORZephGetParseCount(QORIZephImportManager* manager);
// Reads of entries that reached the archive (-1 for any other object).
QOR_PLATFORM_API int QORZephGetReadCount(QORIZephImportManager* manager);
// How many bytes of entries the manager keeps to parse evicted trees
// again (0: none, an evicted tree's entry is read again).
QOR_PLATFORM_API HRESULT QORZephSetBytesForParse(QORIZephImportManager* manager, size_t bytes);
// How many bytes of entries read for GetEntryBuffer the manager keeps (0:
// none, every request reads its entry).
QOR_PLATFORM_API HRESULT QORZephSetKeptEntryBytes(QORIZephImportManager* manager, size_t bytes);
// What the trees alive take against the archive's budget (0 for any other
// object).
QOR_PLATFORM_API size_t QORZephGetTreeBytes(QORIZephImportManager* manager);
