// How a host finds this plug-in and its component: the library's name for
// the platform's plug-in loader, the framework under which the component is
// registered in the component dictionary, and the interface it answers,
// given by value, so that a host that loads the plug-in at run time needs
// none of its symbols to look the component up.
#pragma once

#include "QORIID.h"

namespace QORRmaImportPlugin {

// QORPluginLoader::LoadByName(LibraryName) loads libQORRmaImport.so.
inline constexpr const char* LibraryName = "QORRmaImport";
// QORDictionary::FindImplementations(InterfaceId, Framework) names the
// component.
inline constexpr const char* Framework = "RenderingMaterial";
inline constexpr const char* ComponentName = "XMLMeshMaterialUnStream";
// The interface QORIXMLMeshMaterialStreaming (equal to
// IID_QORIXMLMeshMaterialStreaming).
inline constexpr const char* InterfaceName = "QORIXMLMeshMaterialStreaming";
inline constexpr QORIID InterfaceId = {
    0x5a1c3e27, 0x8d4b, 0x4f2a, {0x9e, 0x61, 0x3b, 0x7c, 0x0d, 0x52, 0xa8, 0x14}};

}  // namespace QORRmaImportPlugin
