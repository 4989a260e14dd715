// The library's exported entry points, unmangled so that a loader finds
// them by name.
#pragma once

#include "QORRmaImportExport.h"

class QORBaseUnknown;

extern "C" {
// A new adapter for QORIXMLMeshMaterialStreaming bound to implementation
// (an XMLMeshMaterialUnStream), or null when it cannot be made.
QOR_RMAIMPORT_API QORBaseUnknown* CreateTIEQORIXMLMeshMaterialStreamingXMLMeshMaterialUnStream(
    QORBaseUnknown* implementation, QORBaseUnknown* second);
// A new adapter for QORICreateInstance bound to implementation, or to a new
// XMLMeshMaterialUnStreamFactory when implementation is null; null when it
// cannot be made.
QOR_RMAIMPORT_API QORBaseUnknown* CreateTIEQORICreateInstanceXMLMeshMaterialUnStreamFactory(
    QORBaseUnknown* implementation, QORBaseUnknown* second);
// The library's marker: 1.
QOR_RMAIMPORT_API int NORVALE_KDK2_INTERNAL_QORRmaImport();
}
