// Writing JSON as nlohmann's dump(2) or dump(-1) lays it out, without the
// tree.
#include "ZephmatJsonWriter.h"

#include <charconv>
#include <cmath>

namespace {

// Gathered output goes to the stream in blocks of about this size.
constexpr size_t kBlock = 64 * 1024;

// Bytes that nlohmann's dump writes as they are between the quotes.
bool Plain(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

// The dump of strings, numbers and trees: non-ASCII characters as they
// are, and bytes that are no UTF-8 as U+FFFD, so that no path or name can
// stop the report from being written.
std::string Dump(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void ZephmatJsonWriter::Key(std::string_view key) {
  NewMember();
  Escaped(key);
  _buffer += _compact ? ":" : ": ";
  _afterKey = true;
}

void ZephmatJsonWriter::String(std::string_view text) {
  BeforeValue();
  Escaped(text);
  MaybeFlush();
}

void ZephmatJsonWriter::Integer(long long value) {
  BeforeValue();
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  _buffer.append(text, result.ptr);
  MaybeFlush();
}

void ZephmatJsonWriter::Bool(bool value) {
  BeforeValue();
  _buffer += value ? "true" : "false";
}

void ZephmatJsonWriter::Null() {
  BeforeValue();
  _buffer += "null";
}

void ZephmatJsonWriter::Double(double value) {
  BeforeValue();
  if (!std::isfinite(value)) {
    _buffer += "null";
    return;
  }
  // nlohmann's own conversion, the one its dump calls for a double.
  char text[64];
  _buffer.append(text, nlohmann::detail::to_chars(text, text + sizeof text, value));
  MaybeFlush();
}

void ZephmatJsonWriter::Text(std::string_view value) {
  BeforeValue();
  _buffer += value;
  MaybeFlush();
}

void ZephmatJsonWriter::Value(const nlohmann::json& value) {
  BeforeValue();
  if (_compact) {
    _buffer += Dump(value, -1);
    MaybeFlush();
    return;
  }
  // Dumped at depth 0: every line after the first moves in to this depth.
  // A dumped string holds no raw line break, so each one starts a line.
  const std::string text = Dump(value, 2);
  const size_t depth = Depth();
  size_t from = 0;
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
    _buffer.append(text, from, at + 1 - from);
    Indent(depth);
    from = at + 1;
  }
  _buffer.append(text, from);
  MaybeFlush();
}

void ZephmatJsonWriter::Flush() {
  if (!_out) return;
  *_out << _buffer;
  _buffer.clear();
}

void ZephmatJsonWriter::Begin(char open, bool object) {
  BeforeValue();
  _buffer += open;
  _levels.push_back({object, true});
}

void ZephmatJsonWriter::End(char close) {
  const bool empty = _levels.back().empty;
  _levels.pop_back();
  if (!empty && !_compact) {
    _buffer += '\n';
    Indent(Depth());
  }
  _buffer += close;
  MaybeFlush();
}

void ZephmatJsonWriter::BeforeValue() {
  if (_afterKey) {
    _afterKey = false;
    return;
  }
  if (!_levels.empty()) NewMember();
}

void ZephmatJsonWriter::NewMember() {
  Level& level = _levels.back();
  if (_compact) {
    if (!level.empty) _buffer += ',';
    level.empty = false;
    return;
  }
  _buffer += level.empty ? "\n" : ",\n";
  level.empty = false;
  Indent(Depth());
}

void ZephmatJsonWriter::Escaped(std::string_view text) {
  if (Plain(text)) {
    _buffer += '"';
    _buffer += text;
    _buffer += '"';
    return;
  }
  _buffer += Dump(nlohmann::json(std::string(text)), -1);
}

void ZephmatJsonWriter::MaybeFlush() {
  if (_out && _buffer.size() >= kBlock) Flush();
}
