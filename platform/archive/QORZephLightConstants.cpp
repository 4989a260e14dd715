// Attribute names of the importer's light XML services.
#include "QORZephLightServices.h"

const QORUnicodeString ID_S("id");
const QORUnicodeString TEXTURE_S("texture");
