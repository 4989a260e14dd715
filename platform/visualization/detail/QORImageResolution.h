// Name resolution for the platform's own image readers, private to the
// platform library: the answer of QORPixelImage::ResolveImageName together
// with the file's identity when finding it meant looking at the file.
#pragma once

#include "QORPlatformExport.h"
#include "QORString.h"
#include "detail/QORFileStamp.h"

// ResolveImageName(name). For a bare name found in the resource folder the
// file was examined to find it: stamp then holds that examination's
// identity and stamped is true, so the reader need not look again. Any
// other name is not examined (stamped false).
QORString QORResolveImageFile(const QORString& name, QORFileStamp& stamp, bool& stamped);

// Whether a bare name found beside the library keeps its answer for the
// rest of the import in which it was found (on by default; see
// QORImageResources.cpp). For the tests that compare the outcomes with and
// without it.
QOR_PLATFORM_API void QORSetSettledImageNames(bool settle);
