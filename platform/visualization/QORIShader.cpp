// The parameter table of an external shader, read from the "uniform"
// declarations of a GLSL-style source. Only what a material can bind is
// kept: float, vec3 / vec4 (colours) and sampler2D (images by path).
// Arrays, uniform blocks and every other type are passed over.
#include "QORIShader.h"

#include <cctype>
#include <memory>
#include <unordered_set>

namespace {

// Removes // and /* */ comments (an unterminated block comment runs to the
// end) and preprocessor lines. Newlines are kept so that line structure
// survives for the preprocessor test.
std::string StripComments(const std::string& source) {
  std::string out;
  out.reserve(source.size());
  size_t i = 0;
  const size_t n = source.size();
  while (i < n) {
    if (source[i] == '/' && i + 1 < n && source[i + 1] == '/') {
      while (i < n && source[i] != '\n') ++i;
    } else if (source[i] == '/' && i + 1 < n && source[i + 1] == '*') {
      i += 2;
      out += ' ';
      while (i < n && !(source[i] == '*' && i + 1 < n && source[i + 1] == '/')) {
        if (source[i] == '\n') out += '\n';
        ++i;
      }
      i = (i < n) ? i + 2 : n;
    } else {
      out += source[i++];
    }
  }

  std::string result;
  result.reserve(out.size());
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    size_t first = start;
    while (first < end && (out[first] == ' ' || out[first] == '\t' || out[first] == '\r')) ++first;
    if (first >= end || out[first] != '#') result.append(out, start, end - start);
    result += '\n';
    start = end + 1;
  }
  return result;
}

bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Identifiers and numbers as words, every other visible character alone.
std::vector<std::string> Tokenize(const std::string& text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (IsIdentChar(c) || c == '.') {
      size_t start = i;
      while (i < text.size() && (IsIdentChar(text[i]) || text[i] == '.')) ++i;
      tokens.emplace_back(text, start, i - start);
    } else {
      tokens.emplace_back(1, c);
      ++i;
    }
  }
  return tokens;
}

bool IsIdentifier(const std::string& token) { return !token.empty() && IsIdentStart(token[0]); }

bool IsPrecision(const std::string& token) { return token == "lowp" || token == "mediump" || token == "highp"; }

bool KindOfType(const std::string& type, QORShaderParameterKind& kind) {
  if (type == "float") {
    kind = QORShaderParameterFloat;
  } else if (type == "vec3" || type == "vec4") {
    kind = QORShaderParameterColor;
  } else if (type == "sampler2D") {
    kind = QORShaderParameterImage;
  } else {
    return false;
  }
  return true;
}

}  // namespace

QORIShader* QORIShader::FromSource(const std::string& fileName, const std::string& source) {
  const std::vector<std::string> tokens = Tokenize(StripComments(source));
  auto shader = std::make_unique<QORIShader>();
  shader->_fileName = fileName;

  // Names seen so far: a name declared twice keeps its first entry.
  std::unordered_set<std::string> names;
  const size_t n = tokens.size();
  size_t i = 0;
  while (i < n) {
    if (tokens[i] != "uniform") {
      ++i;
      continue;
    }
    ++i;
    while (i < n && IsPrecision(tokens[i])) ++i;
    if (i >= n) break;
    // "uniform" without a type is no declaration; what follows it is read
    // afresh.
    if (!IsIdentifier(tokens[i])) continue;
    const std::string& type = tokens[i++];
    if (i < n && tokens[i] == "{") {
      // A uniform block: its members are not loose parameters.
      int depth = 0;
      while (i < n) {
        if (tokens[i] == "{") ++depth;
        if (tokens[i] == "}" && --depth == 0) break;
        ++i;
      }
      continue;
    }
    QORShaderParameterKind kind = QORShaderParameterFloat;
    const bool usable = KindOfType(type, kind);

    // Declarators up to the semicolon: name, optional [size], optional
    // initializer; each is looked at on its own.
    while (i < n && tokens[i] != ";") {
      std::string name;
      if (IsIdentifier(tokens[i])) name = tokens[i++];
      bool isArray = false;
      int depth = 0;
      while (i < n) {
        const std::string& t = tokens[i];
        if (depth == 0 && (t == "," || t == ";")) break;
        if (t == "[" && depth == 0) isArray = true;
        if (t == "(" || t == "[" || t == "{") ++depth;
        if ((t == ")" || t == "]" || t == "}") && depth > 0) --depth;
        ++i;
      }
      if (i >= n) break;  // no semicolon: not a complete declaration
      if (usable && !name.empty() && !isArray && names.insert(name).second) {
        Parameter parameter;
        parameter.name = name;
        parameter.kind = kind;
        shader->_parameters.push_back(parameter);
      }
      if (tokens[i] == ",") ++i;
    }
    if (i < n) ++i;  // the semicolon
  }

  if (shader->_parameters.empty()) return nullptr;
  shader->_indexByName.reserve(shader->_parameters.size());
  for (size_t i = 0; i < shader->_parameters.size(); ++i)
    shader->_indexByName.emplace(shader->_parameters[i].name, static_cast<int>(i));  // keeps the first
  return shader.release();
}

int QORIShader::FindParameter(const char* name) const {
  if (!name) return -1;
  const auto found = _indexByName.find(name);
  return found == _indexByName.end() ? -1 : found->second;
}

const QORIShader::Parameter* QORIShader::GetParameter(int index) const {
  if (index < 0 || index >= GetParameterCount()) return nullptr;
  return &_parameters[static_cast<size_t>(index)];
}

HRESULT QORIShader::SetFloat(int index, float value) {
  if (index < 0 || index >= GetParameterCount()) return E_INVALIDARG;
  Parameter& parameter = _parameters[static_cast<size_t>(index)];
  if (parameter.kind != QORShaderParameterFloat) return E_INVALIDARG;
  parameter.values[0] = value;
  parameter.isSet = true;
  return S_OK;
}

HRESULT QORIShader::SetColor(int index, float r, float g, float b, float a) {
  if (index < 0 || index >= GetParameterCount()) return E_INVALIDARG;
  Parameter& parameter = _parameters[static_cast<size_t>(index)];
  if (parameter.kind != QORShaderParameterColor) return E_INVALIDARG;
  parameter.values[0] = r;
  parameter.values[1] = g;
  parameter.values[2] = b;
  parameter.values[3] = a;
  parameter.isSet = true;
  return S_OK;
}

HRESULT QORIShader::SetString(int index, const char* text, int flag) {
  if (index < 0 || index >= GetParameterCount() || !text) return E_INVALIDARG;
  Parameter& parameter = _parameters[static_cast<size_t>(index)];
  if (parameter.kind != QORShaderParameterImage) return E_INVALIDARG;
  parameter.text = text;
  parameter.textFlag = flag;
  parameter.isSet = true;
  return S_OK;
}
