// A graphic material: colours, coefficients, texture and mapping settings,
// and an optional external shader.
//
// Reference counting as QORReferenceCounted says: a new material carries no
// reference; the SubReference that gives back the last one frees it.
//
// Every setting reads back: a getter returns 1 and fills its output when the
// setting was made, and returns 0 (output untouched) when it never was.
#pragma once

#include "QOREventSubscriber.h"
#include "QORIShader.h"
#include "QORReferenceCounted.h"
#include "QORString.h"
#include "QORVisualizationTypes.h"

class QORTexturePixelImage;
class QORMappingOperator;

// Instantiated once, in the platform library.
extern template class QOR_PLATFORM_API QORReferenceCounted<QOREventSubscriber>;

class QOR_PLATFORM_API QORGraphicMaterial : public QORReferenceCounted<QOREventSubscriber> {
public:
  QORGraphicMaterial();
  ~QORGraphicMaterial() override;

  QORGraphicMaterial(const QORGraphicMaterial&) = delete;
  QORGraphicMaterial& operator=(const QORGraphicMaterial&) = delete;

  void SetMaterialPropertiesActivation(int active);
  void SetColor(QORColorType type, float red, float green, float blue);
  void SetCoefficient(QORCoefficientType type, float value);
  void SetMappingFunction(QORMappingFunction function);
  void SetTextureFunction(QORTextureFunction function);
  void SetTextureWrapping(QORComposanteName coordinate, QORTextureWrapping wrapping);
  // Takes a reference on image (null clears), then gives back the one it held
  // on the image before.
  void SetTextureImage(QORTexturePixelImage* image);
  // Takes charge of the operator (frees an earlier one, and this one when
  // the material goes).
  void SetMappingOperator(QORMappingOperator* mappingOperator);

  int GetMaterialPropertiesActivation(int& active) const;
  int GetColor(QORColorType type, float& red, float& green, float& blue) const;
  int GetCoefficient(QORCoefficientType type, float& value) const;
  int GetMappingFunction(int& function) const;
  int GetTextureFunction(int& function) const;
  int GetTextureWrapping(QORComposanteName coordinate, int& wrapping) const;
  QORTexturePixelImage* GetTextureImage() const { return _textureImage; }
  QORMappingOperator* GetMappingOperator() const { return _mappingOperator; }

  // Shader support. setShaderMode records the shader type and returns the
  // generated shader (null when none). GenerateShader reads the shader file
  // (only in shader type 5) and builds its parameter table; null when the
  // file cannot be read or declares no usable parameter. The material owns
  // the shader.
  QORIShader* setShaderMode(QORShaderType type);
  void setShaderFileName(const QORString& fileName, const char* entryPoint);
  QORIShader* GenerateShader();
  // Index of the generated shader's parameter, or -1 (also without shader).
  int getParameter(const char* name) const;
  HRESULT setParameterFloat(int index, float value);
  HRESULT setParameterColor(int index, float red, float green, float blue, float alpha);
  HRESULT setParameterString(int index, const char* text, int flag);

  int getShaderMode(int& type) const;
  int getShaderFileName(QORString& fileName) const;
  QORIShader* GetShader() const { return _shader; }

  QORMetaClass* GetMetaObject() const override;
  static QORMetaClass* MetaObject();

  // How many materials are alive in the process (for leak checks).
  static int GetAliveCount();

private:
  int _activation = 0;
  bool _activationSet = false;
  float _colors[3][3] = {};
  bool _colorSet[3] = {false, false, false};
  float _coefficients[6] = {};
  bool _coefficientSet[6] = {false, false, false, false, false, false};
  int _mappingFunction = 0;
  bool _mappingFunctionSet = false;
  int _textureFunction = 0;
  bool _textureFunctionSet = false;
  int _wrapping[2] = {0, 0};
  bool _wrappingSet[2] = {false, false};
  QORTexturePixelImage* _textureImage = nullptr;
  QORMappingOperator* _mappingOperator = nullptr;
  int _shaderType = 0;
  bool _shaderTypeSet = false;
  QORString _shaderFileName;
  bool _shaderFileNameSet = false;
  QORIShader* _shader = nullptr;
};
