// Extraction of the image and shader files that a material names by URN:
// the URN's id is looked up in "QORRepImage.zeph", and the archive entry of
// each matching "QORRepresentationImage" is copied byte for byte into the
// folder that $QORTemp names.
//
// Only a file that was opened, written in full and closed counts as
// extracted: an output (path, image, list item) is set for nothing less, so
// a caller never goes on with a file that is missing, truncated or left
// over from an earlier import.
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "QORDiagnosticRules.h"
#include "QORIZephImportManager.h"
#include "QORLightXmlElementItf.h"
#include "QORRefPtr.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportTrace.h"
#include "QORRmaImportVocabulary.h"
#include "QORRmaImportWhy.h"
#include "QORRmaURN.h"
#include "QORRmaWalkIndex.h"
#include "QORSystemServices.h"
#include "QORTexturePixelImage.h"

namespace {

namespace V = QORRmaVocabulary;

// The id that a URN names: its reference part read as a signed decimal
// number; 0 (nothing named) when it does not begin with one.
int UrnId(const QORUnicodeString& urn) {
  int id = 0;
  UrnReferencePart(urn).ConvertToNum(&id, "%d");
  return id;
}

// The folder that $QORTemp names, empty when the variable is unset. A value
// that is not UTF-8 counts as empty too: as text its bytes would spell
// another folder's name, and files would land there instead.
QORUnicodeString TempFolder() {
  const char* value = QORGetEnv(V::TempVariable);
  QORUnicodeString folder(value);
  if (value && folder.ToUTF8() != value) return QORUnicodeString();
  return folder;
}

// Calls handle on every "QORRepresentationImage" of "QORRepImage.zeph"
// whose "id" equals id as a 32-bit value ("%u" against "%d"), in document
// order. The entry is asked for on every call: the import manager keeps its
// parsed tree, so asking again is cheap and always answers for the archive
// being imported.
// Tells the diagnostics when no element matched.
template <class Handler>
void ForEachRepresentationImage(QORIZephImportManager& manager, int id, Handler&& handle) {
  QORLightXmlElementItf* root = nullptr;
  const HRESULT result = manager.GetEntryRootElement(QORUnicodeString(V::RepImageEntry), root);
  if (FAILED(result) || !root) {
    QORRmaWhy::Error(QORDiagnosticRules::ImageListUnusable,
                     [&] { return std::string(V::RepImageEntry) + " cannot be used: no image " + std::to_string(id); });
    return;
  }
  // The walk over the images, answered by the index of the parsed entry.
  QORRmaWalkIndex::Elements images;
  QORRmaWalkIndex::RepresentationImages(*root, static_cast<unsigned int>(id), images);
  const size_t matches = images.size();
  for (QORLightXmlElementItf* image : images) handle(*image);
  if (matches == 0)
    QORRmaWhy::Error(QORDiagnosticRules::ImageIdUnknown,
                     [&] { return "image id " + std::to_string(id) + " is not in " + V::RepImageEntry; });
}

// Whether name can only name a file directly inside the temporary folder:
// no folder part, and neither the folder itself nor its parent.
bool IsPlainFileName(const QORUnicodeString& name) {
  if (name.IsEmpty() || name == "." || name == "..") return false;
  return name.SearchSubString(QORUnicodeString("/")) < 0 && name.SearchSubString(QORUnicodeString("\\")) < 0;
}

// Entry buffers come from the import manager's operator new.
struct BufferDeleter {
  void operator()(unsigned char* buffer) const noexcept { ::operator delete(buffer); }
};

// What became of one matching element.
struct Extraction {
  bool written = false;    // the file was opened, written in full and closed
  QORUnicodeString path;   // the file's path, once the folder was known
};

// Copies the entry that element's "associatedFile" names into folder.
Extraction Extract(QORIZephImportManager& manager, const QORLightXmlElementItf& element,
                   const QORUnicodeString& folder) {
  Extraction outcome;
  using QORRmaWhy::Quote;
  const QORUnicodeString name =
      UrnEntryName(element.GetAttributeValue(QORUnicodeString(V::AssociatedFileAttribute)));
  if (!IsPlainFileName(name)) {
    QORRmaWhy::Error(QORDiagnosticRules::EntryNameNotPlain, [&] {
      return "image entry name " + Quote(name) +
             (name.IsEmpty() ? std::string(" is empty") : std::string(" is not a plain file name")) +
             ": not extracted";
    });
    return outcome;
  }

  unsigned char* buffer = nullptr;
  int size = 0;
  if (FAILED(manager.GetEntryBuffer(name, buffer, size))) {
    QORRmaWhy::Error(QORDiagnosticRules::EntryNotExtracted,
                     [&] { return "entry " + Quote(name) + " could not be extracted"; });
    return outcome;
  }
  // The buffer is ours whatever happens to the file, running out of memory
  // included.
  const std::unique_ptr<unsigned char, BufferDeleter> owned(buffer);

  if (!folder.IsEmpty() && size >= 0 && (buffer || size == 0)) {
    outcome.path = folder;
    outcome.path.Append(QORGetPathSeparator());
    outcome.path.Append(name);

    int descriptor = -1;
    if (SUCCEEDED(QORFOpen(outcome.path, "wb", descriptor))) {
      int written = 0;
      const bool wroteAll = SUCCEEDED(QORFWrite(descriptor, buffer, size, written)) && written == size;
      const bool closed = SUCCEEDED(QORFClose(descriptor));
      outcome.written = wroteAll && closed;
    }
    if (!outcome.written)
      QORRmaWhy::Error(QORDiagnosticRules::ExtractionRefused,
                       [&] { return "entry " + Quote(name) + " could not be written to " + Quote(outcome.path); });
  } else if (folder.IsEmpty()) {
    QORRmaWhy::Error(QORDiagnosticRules::NoTempFolder, [&] {
      return std::string(V::TempVariable) + " names no folder: nowhere to extract " + Quote(name);
    });
  }
  return outcome;
}

}  // namespace

HRESULT QORRmaImportServices::TranslateZephFileFromURN(const QORUnicodeString& urn, QORUnicodeString& path) {
  QORRmaImportTrace::Print("QORRmaImportServices::TranslateZephFileFromURN\n");
  if (!_importManager) return E_FAIL;
  const int id = UrnId(urn);
  if (id == 0) {
    QORRmaWhy::Error(QORDiagnosticRules::UrnWithoutId, [&] { return QORRmaWhy::Quote(urn) + " names no image id"; });
    return E_FAIL;
  }

  bool extracted = false;
  ForEachRepresentationImage(*_importManager, id, [&](const QORLightXmlElementItf& element) {
    Extraction outcome = Extract(*_importManager, element, TempFolder());
    if (!outcome.written) return;
    path = outcome.path;
    extracted = true;
  });
  return extracted ? S_OK : E_FAIL;
}

HRESULT QORRmaImportServices::TranslateZephImageFromURN(const QORUnicodeString& urn, QORTexturePixelImage*& image) {
  QORRmaImportTrace::Print("QORRmaImportServices::TranslateZephImageFromURN\n");
  if (!_importManager) return E_FAIL;
  const int id = UrnId(urn);
  if (id == 0) {
    QORRmaWhy::Error(QORDiagnosticRules::UrnWithoutId, [&] { return QORRmaWhy::Quote(urn) + " names no image id"; });
    return E_FAIL;
  }

  // The image found so far, whose reference this call holds until it hands
  // it out; a later match replaces it. A reference given back goes with
  // SubReference alone: when it is the last it frees the image, so a
  // Destroy after it would reach a freed object, and while others still
  // hold the image Destroy would do nothing anyway.
  QORReferencePtr<QORTexturePixelImage> obtained;
  ForEachRepresentationImage(*_importManager, id, [&](const QORLightXmlElementItf& element) {
    Extraction outcome = Extract(*_importManager, element, TempFolder());
    if (!outcome.written) return;

    const QORString file = outcome.path.ConvertToChar();
    QORReferencePtr<QORTexturePixelImage> loaded;
    if (QORTexturePixelImage* listed = QORTexturePixelImage::GetImageFromList(file)) {
      QORRmaImportTrace::Print("QORRmaImportServices::TranslateZephImageFromURN\n");
      loaded = QORReferencePtr<QORTexturePixelImage>::Share(listed);
    } else {
      loaded.reset(QORTexturePixelImage::GetImage(file, QORReadOnly));
    }
    // A file that does not read as an image leaves the earlier image in
    // place.
    if (!loaded) {
      QORRmaWhy::Error(QORDiagnosticRules::ImageUndecodable, [&] {
        return "extracted file " + QORRmaWhy::Quote(outcome.path) + " does not load as an image";
      });
      return;
    }
    obtained = std::move(loaded);
  });
  // Out of memory ends the walk by an exception, and the holder gives the
  // reference back: nothing is handed out.
  if (!obtained) return E_FAIL;
  image = obtained.release();
  return S_OK;
}

HRESULT QORRmaImportServices::ProjectShaderImageFiles(const QORListValQORUnicodeString& urns,
                                                      QORListValQORUnicodeString& paths) {
  QORRmaImportTrace::Print("QORRmaImportServices::ProjectShaderImageFiles\n");
  if (!_importManager) return E_FAIL;

  const QORUnicodeString folder = TempFolder();
  for (int i = 1; i <= urns.Size(); ++i) {
    const int id = UrnId(urns[i]);
    if (id == 0) {
      QORRmaWhy::Error(QORDiagnosticRules::UrnWithoutId,
                       [&] { return QORRmaWhy::Quote(urns[i]) + " names no image id"; });
      continue;
    }
    ForEachRepresentationImage(*_importManager, id, [&](const QORLightXmlElementItf& element) {
      Extraction outcome = Extract(*_importManager, element, folder);
      if (outcome.written) paths.Append(outcome.path);
    });
  }
  return urns.Size() == paths.Size() ? S_OK : E_FAIL;
}
