// Name resolution for the platform's own image readers, private to the
// platform library: the answer of QORPixelImage::ResolveImageName together
// with the file's identity when finding it meant looking at the file.
#pragma once

#include "QORString.h"
#include "detail/QORFileStamp.h"

// ResolveImageName(name). For a bare name found in the resource folder the
// file was examined to find it: stamp then holds that examination's
// identity and stamped is true, so the reader need not look again. Any
// other name is not examined (stamped false).
QORString QORResolveImageFile(const QORString& name, QORFileStamp& stamp, bool& stamped);
