// Indexes over the two entries that every material resolution walks: which
// "MaterialDomain" elements the walk of "QORMaterialRef.zeph" visits for a
// reference number, and which "QORRepresentationImage" elements of
// "QORRepImage.zeph" carry an image id. Each is built once per parsed
// document (known by its serial) and lists the elements in the order the
// walk meets them, so a look-up answers exactly what the walk would.
#pragma once

#include <vector>

#include "QORRmaImportExport.h"

class QORLightXmlElementItf;

namespace QORRmaWalkIndex {

using Elements = std::vector<QORLightXmlElementItf*>;

// Appends to domains the "MaterialDomain" children of the root's
// "QORMaterialRef" children that follow, within their "QORMaterialRef", a
// "QORMatReference" whose "id" reads (as "%u") as number, the latest such
// sibling before them deciding; in document order, duplicates included.
// True when any "QORMatReference" there reads as number, whether or not a
// domain follows it.
QOR_RMAIMPORT_API bool MaterialDomains(const QORLightXmlElementItf& root, unsigned int number, Elements& domains);

// Appends to images the "QORRepresentationImage" children of the root's
// "QORRepImage" children whose "id" reads (as "%u") as id, in document
// order.
QOR_RMAIMPORT_API void RepresentationImages(const QORLightXmlElementItf& root, unsigned int id, Elements& images);

}  // namespace QORRmaWalkIndex
