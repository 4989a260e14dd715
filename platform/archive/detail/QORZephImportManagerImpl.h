// The import manager shared by every kind of archive, over a source of
// entries. Internal to the archive importer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "QORDiagnostics.h"
#include "QORIZephImportManager.h"
#include "QORLightXmlDocument.h"

// Where the bytes of the entries come from.
class QORZephEntrySource {
public:
  virtual ~QORZephEntrySource();
  // Entries in archive order; directories are not entries.
  virtual int GetCount() const = 0;
  virtual const std::string& GetName(int index) const = 0;
  // The whole entry in a block from ::operator new (at least one byte, even
  // for an empty entry). An entry larger than limit, damaged or unreadable
  // gives a negative result and nothing allocated.
  virtual HRESULT Read(int index, size_t limit, unsigned char*& bytes, size_t& size) = 0;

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
};

class QORZephImportManagerImpl final : public QORIZephImportManager {
public:
  explicit QORZephImportManagerImpl(std::unique_ptr<QORZephEntrySource> source);
  ~QORZephImportManagerImpl() override;

  HRESULT GetEntryRootElement(const QORUnicodeString& name, QORLightXmlElementItf*& root) override;
  HRESULT ReleaseEntryRootElement(const QORUnicodeString& name) override;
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
  // How many parses this manager ran (successful or not).
  int GetParseCount() const { return _parseCount; }

private:
  int FindEntry(const QORUnicodeString& name) const;
  HRESULT ReadEntry(int index, unsigned char*& bytes, size_t& size);
  // The entry of that name, read whole; a missing or unreadable one is told
  // to the diagnostics.
  HRESULT ReadNamedEntry(const QORUnicodeString& name, unsigned char*& bytes, size_t& size);
  // Tells the diagnostics why the entry at index cannot be read (or is
  // missing when index is negative).
  void ReportReadFailure(int index, const QORUnicodeString& name);
  // At the first request while the platform allows it: the entries are
  // read, and the PNG images decoded, ahead on the worker.
  void StartWorkAhead();

  std::unique_ptr<QORZephEntrySource> _source;
  std::vector<QORUnicodeString> _names;
  // Name -> index of the first entry of that name.
  std::unordered_map<QORUnicodeString, int> _firstByName;
  size_t _limit;
  // By entry index: its tree, once asked for; a null tree of an entry asked
  // for remembers that the entry does not parse, so it is not read again,
  // and why (kept while diagnostics are collected), told again on every
  // later request.
  struct Kept {
    bool asked = false;
    std::unique_ptr<QORLightXmlDocument> document;
    std::unique_ptr<QORDiagnostic> failure;
  };
  std::vector<Kept> _documents;
  int _parseCount = 0;
  size_t _treeBytes = 0;  // what the kept trees take, against the archive's budget
  bool _workAheadAsked = false;
  std::shared_ptr<class QORZephWorkAhead> _workAhead;
};

// Test access to a manager made by QORZephArchive (E_INVALIDARG for any
// other object).
QOR_PLATFORM_API HRESULT QORZephSetEntrySizeLimit(QORIZephImportManager* manager, long long limit);
QOR_PLATFORM_API int QORZephGetParseCount(QORIZephImportManager* manager);
