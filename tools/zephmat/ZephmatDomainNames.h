// The names an archive gives its materials: the "name" of the material
// domain entry's root element, for each material reference that names a
// domain ("QORMaterialRef.zeph": a QORMatReference id, then the
// MaterialDomain whose associatedFile is that entry).
#pragma once

#include <string>
#include <unordered_map>

class QORIZephImportManager;

// Reference number (as decimal text, "7" for an id of "007") to the name
// of the first domain that the reference names and that has one. Empty
// when the archive has no reference list; never fails.
std::unordered_map<std::string, std::string> DomainNames(QORIZephImportManager& manager);

// A material key or reference id as the decimal text of its number, or ""
// when it is none.
std::string ReferenceNumberText(const std::string& id);
