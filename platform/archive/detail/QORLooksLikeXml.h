// What an entry's name and first bytes say of it: the rule by which an
// entry that does not parse is damaged XML or simply no XML, and by which
// the work ahead's workers tell which entries to parse.
#pragma once

#include <cstddef>
#include <string>

// Whether name ends in suffix (given in lower case), in any case.
bool QOREndsWithAnyCase(const std::string& name, const char* suffix);

// Whether an entry was meant as XML: its name says so (".xml", ".zeph"),
// or its first character (after a byte order mark and blanks) opens a tag.
// Images and shader sources are not, and their not parsing is no damage.
bool QORLooksLikeXml(const std::string& name, const unsigned char* bytes, size_t size);
