// Reaches the private members of QORRmaImportServices for the tests; the
// class is a friend of the service object.
#pragma once

#include "QORRmaImportServices.h"

// Lets tests call private methods of a service object and read its manager pointer. Each
// forwarding method takes the object first, passes the other arguments on in the same order and
// returns the result unchanged, so a test sees the private method's own outcome and output
// arguments. There is no state and no checking here. The friendship is tied to this class name at
// global scope and is not inherited, so a fixture derived from this class gains no access of its
// own.
class QORRmaImportServicesTestAccess {
public:
  using S = QORRmaImportServices;

  // Hands out the stored pointer without adding a reference, so the caller must not release it. It
  // is null when the object was constructed while no archive was current.
  static QORIZephImportManager* ImportManager(S& s) { return s._importManager; }

  // The output is a reference to the caller's pointer, which should start as null: without a
  // manager the call returns E_FAIL and leaves it as it was.
  static HRESULT UnStreamMaterial(S& s, const QORUnicodeString& referenceId, QORGraphicMaterial*& material,
                                  unsigned char mappingFlag, QORMathTransformation* placement) {
    return s.UnStreamMaterial(referenceId, material, mappingFlag, placement);
  }

  static HRESULT DecodeStringList(S& s, QORUnicodeString text, int flag, QORListValQORUnicodeString& items) {
    return s.DecodeStringList(text, flag, items);
  }
  // Values arrive as float here, whereas the colour and material methods below work in double, so
  // comparisons need to allow for the lower precision.
  static HRESULT DecodeValueList(S& s, QORUnicodeString text, QORRawCollfloat& items) {
    return s.DecodeValueList(text, items);
  }
  static HRESULT TranslateZephRGBColor(S& s, QORLightXmlElementItf* element, double& r, double& g, double& b) {
    return s.TranslateZephRGBColor(element, r, g, b);
  }

  // Without a manager this returns E_FAIL and a path that was empty stays empty.
  static HRESULT TranslateZephFileFromURN(S& s, const QORUnicodeString& urn, QORUnicodeString& path) {
    return s.TranslateZephFileFromURN(urn, path);
  }
  static HRESULT TranslateZephImageFromURN(S& s, const QORUnicodeString& urn, QORTexturePixelImage*& image) {
    return s.TranslateZephImageFromURN(urn, image);
  }
  // The results go to a separate list, which stays empty when there is no manager, even if the
  // list of URNs is empty too.
  static HRESULT ProjectShaderImageFiles(S& s, const QORListValQORUnicodeString& urns,
                                         QORListValQORUnicodeString& paths) {
    return s.ProjectShaderImageFiles(urns, paths);
  }

  // The image is the return value itself, so there is no HRESULT to tell one reason for a missing
  // image from another.
  static QORTexturePixelImage* GetDefaultEnvironmentImage(S& s, const QORUnicodeString& link) {
    return s.GetDefaultEnvironmentImage(link);
  }

  // Coefficients and colours alternate, and the plain doubles at the end convert into one another
  // without a compiler message, so a swapped pair would show only in the resulting material.
  static HRESULT BuildBasicMaterial(S& s, double ambientCoef, double* ambientColor, double diffuseCoef,
                                    double* diffuseColor, double specularCoef, double* specularColor,
                                    double specularExponent, double transparency, double reflectivity,
                                    const QORUnicodeString& link, QORGraphicMaterial*& material) {
    return s.BuildBasicMaterial(ambientCoef, ambientColor, diffuseCoef, diffuseColor, specularCoef, specularColor,
                                specularExponent, transparency, reflectivity, link, material);
  }
  // Here textureFunction stands before wrapU and wrapV, and urn follows them. All three are int,
  // so a wrong order still compiles.
  static HRESULT BuildTexturedMaterial(S& s, double ambientCoef, double* ambientColor, double diffuseCoef,
                                       double* diffuseColor, double specularCoef, double* specularColor,
                                       double specularExponent, double transparency, double reflectivity,
                                       const QORUnicodeString& link, int textureFunction, int wrapU, int wrapV,
                                       const QORUnicodeString& urn, QORGraphicMaterial*& material) {
    return s.BuildTexturedMaterial(ambientCoef, ambientColor, diffuseCoef, diffuseColor, specularCoef, specularColor,
                                   specularExponent, transparency, reflectivity, link, textureFunction, wrapU, wrapV,
                                   urn, material);
  }
  // The order differs from BuildTexturedMaterial: wrapU and wrapV come straight after link, and
  // textureFunction comes only after urn and mappingType. Argument lists cannot be carried over
  // from one to the other.
  static HRESULT BuildTexturedMaterialWithMapping(
      S& s, double ambientCoef, double* ambientColor, double diffuseCoef, double* diffuseColor, double specularCoef,
      double* specularColor, double specularExponent, double transparency, double reflectivity,
      const QORUnicodeString& link, int wrapU, int wrapV, const QORUnicodeString& urn, int mappingType,
      int textureFunction, double translationU, double translationV, double rotation, double scaleU, double scaleV,
      int flipU, int flipV, QORMathTransformation* placement, QORGraphicMaterial*& material) {
    return s.BuildTexturedMaterialWithMapping(ambientCoef, ambientColor, diffuseCoef, diffuseColor, specularCoef,
                                              specularColor, specularExponent, transparency, reflectivity, link, wrapU,
                                              wrapV, urn, mappingType, textureFunction, translationU, translationV,
                                              rotation, scaleU, scaleV, flipU, flipV, placement, material);
  }
  // Images, colours and floats each come as a list of names followed by a list of contents, and
  // the lists are passed on without comparing their lengths.
  static HRESULT BuildShaderMaterial(S& s, const QORUnicodeString& file, const QORListValQORUnicodeString& imageNames,
                                     const QORListValQORUnicodeString& imageURNs,
                                     const QORListValQORUnicodeString& colorNames, const QORRawCollfloat& colorValues,
                                     const QORListValQORUnicodeString& floatNames, const QORRawCollfloat& floatValues,
                                     QORGraphicMaterial*& material) {
    return s.BuildShaderMaterial(file, imageNames, imageURNs, colorNames, colorValues, floatNames, floatValues,
                                 material);
  }
  static HRESULT LoadTextureMaterial(S& s, QORLightXmlElementItf* element, QORGraphicMaterial*& material) {
    return s.LoadTextureMaterial(element, material);
  }
  // These two methods take a numeric id, while UnStreamMaterial takes the whole reference as text.
  static HRESULT LoadBasicMaterialFromID(S& s, unsigned int id, QORGraphicMaterial*& material) {
    return s.LoadBasicMaterialFromID(id, material);
  }
  static HRESULT LoadTextureMaterialFromID(S& s, unsigned int id, QORGraphicMaterial*& material) {
    return s.LoadTextureMaterialFromID(id, material);
  }
};
