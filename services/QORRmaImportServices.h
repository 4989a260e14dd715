// The import service object: reads, builds, extracts and caches the
// rendering materials of the archive being imported. A caller constructs
// one for the duration of a request; it holds the archive's import manager
// for its lifetime.
#pragma once

#include "QORListPtrQORBaseUnknown.h"
#include "QORListValQORUnicodeString.h"
#include "QORRawCollfloat.h"
#include "QORResult.h"
#include "QORRmaImportExport.h"
#include "QORUnicodeString.h"
#include "list.h"

class QORCommand;
class QORGraphicMaterial;
class QORIZephImportManager;
class QORLightXmlElementItf;
class QORMathTransformation;
class QORTexturePixelImage;

class QOR_RMAIMPORT_API QORRmaImportServices {
public:
  // Opens the trace channel, acquires the import manager of the archive
  // being imported and, when none is armed and a main application exists,
  // arms the idle command that flushes the cache.
  QORRmaImportServices();
  // Shares the source's manager (with a reference of its own); no trace, no
  // idle command.
  QORRmaImportServices(const QORRmaImportServices& other);
  QORRmaImportServices& operator=(const QORRmaImportServices& other);
  // Gives back the manager's reference.
  virtual ~QORRmaImportServices();

  // Reads the material part of an archive element: its "MaterialId" and
  // "QORMatConnection" children. Appends the materials in document order and,
  // for connections, their multiplicities (values the caller frees). S_OK
  // with materials of one kind only; E_FAIL otherwise, with both lists
  // discarded and their materials destroyed (but a null child ends the call
  // at once with E_FAIL, leaving the lists as filled).
  HRESULT UnStreamMaterial(const QORLightXmlElementItf& element, list<QORGraphicMaterial>& materials,
                           list<unsigned int>& multiplicities);

  // The process-wide material cache: keys and materials at equal positions;
  // the cache holds one reference per position.
  static QORListValQORUnicodeString _MaterialListId;
  static QORListPtrQORBaseUnknown _GraphicMaterialList;
  // The armed idle command, or null.
  static QORCommand* _xOnIdleCmd;
  // The idle flush: disarms the command, gives back the cache's references
  // and empties the cache.
  static void OnIdleCB(QORCommand* command, int kind, void* clientData);

  // The first cached material under key, without a new reference; null when
  // none.
  static QORGraphicMaterial* FindCachedMaterial(const QORUnicodeString& key);
  // Caches material under key (one reference taken); ignored for a null
  // material or an empty key. Out of memory leaves the cache and the
  // material's references as they were.
  static void CacheMaterial(const QORUnicodeString& key, QORGraphicMaterial* material);

private:
  // Material reference reader.
  HRESULT UnStreamMaterial(const QORUnicodeString& referenceId, QORGraphicMaterial*& material,
                           const unsigned char& mappingFlag, QORMathTransformation* placement);

  // Property value decoders.
  HRESULT DecodeStringList(QORUnicodeString text, int flag, QORListValQORUnicodeString& items);
  HRESULT DecodeValueList(QORUnicodeString text, QORRawCollfloat& items);
  HRESULT TranslateZephRGBColor(QORLightXmlElementItf* element, double& red, double& green, double& blue);

  // Archive entry extraction into $QORTemp.
  HRESULT TranslateZephFileFromURN(const QORUnicodeString& urn, QORUnicodeString& path);
  HRESULT TranslateZephImageFromURN(const QORUnicodeString& urn, QORTexturePixelImage*& image);
  HRESULT ProjectShaderImageFiles(const QORListValQORUnicodeString& urns, QORListValQORUnicodeString& paths);

  // Environment image selection.
  QORTexturePixelImage* GetDefaultEnvironmentImage(const QORUnicodeString& reflectionImageLink);

  // Material builders.
  HRESULT BuildBasicMaterial(double ambientCoef, double* ambientColor, double diffuseCoef, double* diffuseColor,
                             double specularCoef, double* specularColor, double specularExponent,
                             double transparency, double reflectivity, const QORUnicodeString& reflectionImageLink,
                             QORGraphicMaterial*& material);
  HRESULT BuildTexturedMaterial(double ambientCoef, double* ambientColor, double diffuseCoef, double* diffuseColor,
                                double specularCoef, double* specularColor, double specularExponent,
                                double transparency, double reflectivity,
                                const QORUnicodeString& reflectionImageLink, int textureFunction, int wrappingModeU,
                                int wrappingModeV, const QORUnicodeString& textureImageURN,
                                QORGraphicMaterial*& material);
  HRESULT BuildTexturedMaterialWithMapping(
      double ambientCoef, double* ambientColor, double diffuseCoef, double* diffuseColor, double specularCoef,
      double* specularColor, double specularExponent, double transparency, double reflectivity,
      const QORUnicodeString& reflectionImageLink, int wrappingModeU, int wrappingModeV,
      const QORUnicodeString& textureImageURN, int mappingType, int textureFunction, double translationU,
      double translationV, double rotation, double scaleU, double scaleV, int flipU, int flipV,
      QORMathTransformation* placement, QORGraphicMaterial*& material);
  HRESULT BuildShaderMaterial(const QORUnicodeString& shaderFileURN, const QORListValQORUnicodeString& imageParamNames,
                              const QORListValQORUnicodeString& imageURNs,
                              const QORListValQORUnicodeString& colorParamNames, const QORRawCollfloat& colorValues,
                              const QORListValQORUnicodeString& floatParamNames, const QORRawCollfloat& floatValues,
                              QORGraphicMaterial*& material);
  HRESULT LoadTextureMaterial(QORLightXmlElementItf* element, QORGraphicMaterial*& material);
  HRESULT LoadBasicMaterialFromID(unsigned int id, QORGraphicMaterial*& material);
  HRESULT LoadTextureMaterialFromID(unsigned int id, QORGraphicMaterial*& material);

  QORIZephImportManager* _importManager;

  // Tests reach the private members through this class of theirs.
  friend class QORRmaImportServicesTestAccess;
};
