// Graphic materials. A material's count of references is its own (it starts
// at 0, unlike other objects of the object model); the base class's count is
// kept equal to it so that GetRefCount tells the same story.
#include "QORDiagnosticRules.h"
#include "QORGraphicMaterial.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include "QORDiagnostics.h"
#include "QORMappingOperator.h"
#include "QORMetaClass.h"
#include "QORTexturePixelImage.h"
#include "detail/QORPixelBuffer.h"
#include "detail/QORRegularFile.h"

namespace {

int g_aliveMaterials = 0;

// A shader source is a small text; anything larger is not one of ours and
// is not read into memory.
constexpr std::uintmax_t kMaxShaderFileBytes = 1024 * 1024;

bool ReadShaderFile(const std::string& path, std::string& text) {
  return QORReadRegularFile(path, kMaxShaderFileBytes, text);
}

}  // namespace

QORGraphicMaterial::QORGraphicMaterial() { ++g_aliveMaterials; }

QORGraphicMaterial::~QORGraphicMaterial() {
  delete _shader;
  _shader = nullptr;
  if (_mappingOperator) {
    // The material holds the reference its operator was created with.
    QORMappingOperator* mappingOperator = _mappingOperator;
    _mappingOperator = nullptr;
    mappingOperator->Release();
  }
  if (_textureImage) {
    QORTexturePixelImage* image = _textureImage;
    _textureImage = nullptr;
    image->SubReference();
  }
  --g_aliveMaterials;
}

int QORGraphicMaterial::GetAliveCount() { return g_aliveMaterials; }

// Settings.

void QORGraphicMaterial::SetMaterialPropertiesActivation(int active) {
  _activation = active;
  _activationSet = true;
}

void QORGraphicMaterial::SetColor(QORColorType type, float red, float green, float blue) {
  const int i = static_cast<int>(type);
  if (i < 0 || i >= 3) return;
  _colors[i][0] = red;
  _colors[i][1] = green;
  _colors[i][2] = blue;
  _colorSet[i] = true;
}

void QORGraphicMaterial::SetCoefficient(QORCoefficientType type, float value) {
  const int i = static_cast<int>(type);
  if (i < 0 || i >= 6) return;
  _coefficients[i] = value;
  _coefficientSet[i] = true;
}

void QORGraphicMaterial::SetMappingFunction(QORMappingFunction function) {
  _mappingFunction = static_cast<int>(function);
  _mappingFunctionSet = true;
}

void QORGraphicMaterial::SetTextureFunction(QORTextureFunction function) {
  _textureFunction = static_cast<int>(function);
  _textureFunctionSet = true;
}

void QORGraphicMaterial::SetTextureWrapping(QORComposanteName coordinate, QORTextureWrapping wrapping) {
  const int i = static_cast<int>(coordinate);
  if (i < 0 || i >= 2) return;
  _wrapping[i] = static_cast<int>(wrapping);
  _wrappingSet[i] = true;
}

void QORGraphicMaterial::SetTextureImage(QORTexturePixelImage* image) {
  // The new reference is taken before the old one is given back, so that
  // setting the image already held never frees it on the way.
  if (image) {
    image->AddReference();
    // Materials that show equal pixels (the environment map with the same
    // fill) hold one buffer between them.
    QORPixelSharing::ShareIdenticalPixels(*image);
  }
  QORTexturePixelImage* previous = _textureImage;
  _textureImage = image;
  if (previous) previous->SubReference();
}

void QORGraphicMaterial::SetMappingOperator(QORMappingOperator* mappingOperator) {
  if (mappingOperator == _mappingOperator) return;
  QORMappingOperator* previous = _mappingOperator;
  _mappingOperator = mappingOperator;
  if (previous) previous->Release();
}

int QORGraphicMaterial::GetMaterialPropertiesActivation(int& active) const {
  if (!_activationSet) return 0;
  active = _activation;
  return 1;
}

int QORGraphicMaterial::GetColor(QORColorType type, float& red, float& green, float& blue) const {
  const int i = static_cast<int>(type);
  if (i < 0 || i >= 3 || !_colorSet[i]) return 0;
  red = _colors[i][0];
  green = _colors[i][1];
  blue = _colors[i][2];
  return 1;
}

int QORGraphicMaterial::GetCoefficient(QORCoefficientType type, float& value) const {
  const int i = static_cast<int>(type);
  if (i < 0 || i >= 6 || !_coefficientSet[i]) return 0;
  value = _coefficients[i];
  return 1;
}

int QORGraphicMaterial::GetMappingFunction(int& function) const {
  if (!_mappingFunctionSet) return 0;
  function = _mappingFunction;
  return 1;
}

int QORGraphicMaterial::GetTextureFunction(int& function) const {
  if (!_textureFunctionSet) return 0;
  function = _textureFunction;
  return 1;
}

int QORGraphicMaterial::GetTextureWrapping(QORComposanteName coordinate, int& wrapping) const {
  const int i = static_cast<int>(coordinate);
  if (i < 0 || i >= 2 || !_wrappingSet[i]) return 0;
  wrapping = _wrapping[i];
  return 1;
}

// Shader support.

QORIShader* QORGraphicMaterial::setShaderMode(QORShaderType type) {
  _shaderType = static_cast<int>(type);
  _shaderTypeSet = true;
  return _shader;
}

void QORGraphicMaterial::setShaderFileName(const QORString& fileName, const char* /*entryPoint*/) {
  // GLSL-style sources have one entry point, main: the second argument has
  // nothing to select.
  _shaderFileName = fileName;
  _shaderFileNameSet = true;
}

QORIShader* QORGraphicMaterial::GenerateShader() {
  if (!_shaderTypeSet || _shaderType != QORShaderExternal) return nullptr;

  // Whatever the outcome, a shader built from an earlier file no longer
  // describes this material: a failed generation leaves none.
  delete _shader;
  _shader = nullptr;

  std::string source;
  errno = 0;
  if (!_shaderFileNameSet || !ReadShaderFile(_shaderFileName.str(), source)) {
    const int error = errno;
    QORDiagnostics::Report([&] {
      const std::string name = _shaderFileNameSet ? _shaderFileName.str() : std::string();
      return QORDiagnosticError(QORDiagnosticRules::ShaderUnreadable, "shader file '" + name + "' cannot be read", name,
                                error ? QORErrnoText(error) : std::string("missing, not a regular file or too large"));
    });
    return nullptr;
  }
  _shader = QORIShader::FromSource(_shaderFileName.str(), source);
  if (!_shader)
    QORDiagnostics::Report([&] {
      return QORDiagnosticError(QORDiagnosticRules::ShaderNotGenerated,
                                "no shader from '" + _shaderFileName.str() + "'", _shaderFileName.str());
    });
  return _shader;
}

int QORGraphicMaterial::getParameter(const char* name) const { return _shader ? _shader->FindParameter(name) : -1; }

HRESULT QORGraphicMaterial::setParameterFloat(int index, float value) {
  return _shader ? _shader->SetFloat(index, value) : E_INVALIDARG;
}

HRESULT QORGraphicMaterial::setParameterColor(int index, float red, float green, float blue, float alpha) {
  return _shader ? _shader->SetColor(index, red, green, blue, alpha) : E_INVALIDARG;
}

HRESULT QORGraphicMaterial::setParameterString(int index, const char* text, int flag) {
  return _shader ? _shader->SetString(index, text, flag) : E_INVALIDARG;
}

int QORGraphicMaterial::getShaderMode(int& type) const {
  if (!_shaderTypeSet) return 0;
  type = _shaderType;
  return 1;
}

int QORGraphicMaterial::getShaderFileName(QORString& fileName) const {
  if (!_shaderFileNameSet) return 0;
  fileName = _shaderFileName;
  return 1;
}

template class QORReferenceCounted<QOREventSubscriber>;

// Type information.

QORMetaClass* QORGraphicMaterial::MetaObject() {
  static QORMetaClass* meta =
      fct_RetrieveMetaObject("QORGraphicMaterial", QORClassKindComponent, QOREventSubscriber::MetaObject(),
                             "QORGraphicMaterial", "QORVisualization", static_cast<int>(sizeof(QORGraphicMaterial)));
  return meta;
}

QORMetaClass* QORGraphicMaterial::GetMetaObject() const { return MetaObject(); }

