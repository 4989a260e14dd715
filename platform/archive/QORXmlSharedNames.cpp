// The process-wide table of XML tag and attribute names.
#include "detail/QORXmlSharedNames.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace QORXmlSharedNames {

namespace {

struct Table {
  std::mutex mutex;
  // By the name's text as the parser gave it.
  NameTable names;
};

// Never destroyed: documents, and the names they point at, may outlive the
// process's static destructors.
Table& TheTable() {
  static Table* const table = new Table;
  return *table;
}

}  // namespace

const QORUnicodeString* Find(std::string_view text) {
  if (text.size() > kMaxNameBytes) return nullptr;
  Table& table = TheTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto known = table.names.find(text);
  if (known != table.names.end()) return known->second.get();
  if (table.names.size() >= kMaxNames) return nullptr;
  auto name = std::make_unique<QORUnicodeString>(text.data(), static_cast<int>(text.size()));
  return table.names.emplace(std::string(text), std::move(name)).first->second.get();
}

}  // namespace QORXmlSharedNames
