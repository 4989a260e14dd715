// The library's entries in the platform's component dictionary, made when
// the library is loaded (after the material cache lists, which are
// initialised first), and its marker export.
#include "QORFillDictionary.h"
#include "QORICreateInstance.h"
#include "QORIXMLMeshMaterialStreaming.h"
#include "QORRmaImportEntryPoints.h"
#include "XMLMeshMaterialUnStream.h"
#include "XMLMeshMaterialUnStreamFactory.h"

namespace {

QORFillDictionary componentEntry(XMLMeshMaterialUnStream::MetaObject(), QORIXMLMeshMaterialStreaming::MetaObject(),
                                 &CreateTIEQORIXMLMeshMaterialStreamingXMLMeshMaterialUnStream, nullptr, 1);
QORFillDictionary factoryEntry(XMLMeshMaterialUnStreamFactory::MetaObject(), QORICreateInstance::MetaObject(),
                               &CreateTIEQORICreateInstanceXMLMeshMaterialUnStreamFactory, nullptr, 1);

}  // namespace

int NORVALE_KDK2_INTERNAL_QORRmaImport() { return 1; }
