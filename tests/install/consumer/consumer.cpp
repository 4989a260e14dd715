// A third-party host built against the installed tree: it links both
// libraries and reaches the plug-in's marker and the platform's strings.
#include <cstdio>

#include "QORRmaImportExports.h"
#include "QORUnicodeString.h"

int main() {
  const QORUnicodeString text("urn:zeph:file.zeph#12");
  if (NORVALE_KDK2_INTERNAL_QORRmaImport() != 1) return 1;
  if (text.SearchSubString("#", 0, QORUnicodeString::Backward) != 18) return 1;
  std::puts("consumer: ok");
  return 0;
}
