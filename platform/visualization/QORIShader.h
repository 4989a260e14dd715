// A shader built from an external shader file: its parameter table.
// External shader files are GLSL-style sources; each "uniform" declaration
// of type float, vec3/vec4 (colours) or sampler2D (images, set by path)
// becomes a parameter, in the order of the file.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "QORPlatformExport.h"
#include "QORResult.h"

enum QORShaderParameterKind { QORShaderParameterFloat = 0, QORShaderParameterColor = 1, QORShaderParameterImage = 2 };

class QOR_PLATFORM_API QORIShader {
public:
  struct Parameter {
    std::string name;
    QORShaderParameterKind kind;
    bool isSet = false;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // float: values[0]; colour: four values
    std::string text;                             // image: the path
    int textFlag = 0;
  };

  // Parses a shader source; null when it declares no usable parameter.
  static QORIShader* FromSource(const std::string& fileName, const std::string& source);

  int GetParameterCount() const { return static_cast<int>(_parameters.size()); }
  // Index of the first parameter of that name, or -1; through an index of
  // the names, so that a shader with many parameters costs no scan per name.
  int FindParameter(const char* name) const;
  // Parameter i (0-based), or null outside.
  const Parameter* GetParameter(int index) const;

  // Setters check the index and the kind: E_INVALIDARG when either is wrong.
  HRESULT SetFloat(int index, float value);
  HRESULT SetColor(int index, float r, float g, float b, float a);
  HRESULT SetString(int index, const char* text, int flag);

  const std::string& GetFileName() const { return _fileName; }

private:
  std::string _fileName;
  std::vector<Parameter> _parameters;
  std::unordered_map<std::string, int> _indexByName;  // first occurrence of each name
};

// 1 when external shaders can be built. $QOR_SHADER_MODE (an integer)
// overrides it, and QORSetShaderMode overrides both.
QOR_PLATFORM_API int QORGetShaderMode();
// Sets the answer of QORGetShaderMode; a negative value restores the default.
QOR_PLATFORM_API void QORSetShaderMode(int mode);
