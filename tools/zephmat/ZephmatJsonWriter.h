// JSON written straight to a stream, laid out byte for byte as nlohmann's
// dump with an indent of two (or as its compact dump): a report's large
// arrays go out value by value instead of as one tree built and then dumped.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ZephmatSink.h"

// Final: the report's own calls, made on the writer itself, are direct;
// only a description written against the sink goes through it.
class ZephmatJsonWriter final : public ZephmatSink {
public:
  // Indented: as dump(2); compact: as dump(-1), no blank anywhere.
  enum class Layout { Indented, Compact };

  explicit ZephmatJsonWriter(std::ostream& out) : _out(&out) {}
  // Gathers the text of one value that stands depth levels deep in another
  // writer's output, for Take and that writer's Text.
  explicit ZephmatJsonWriter(size_t depth, Layout layout = Layout::Indented)
      : _depth(depth), _compact(layout == Layout::Compact) {}
  ~ZephmatJsonWriter() override { Flush(); }
  ZephmatJsonWriter(const ZephmatJsonWriter&) = delete;
  ZephmatJsonWriter& operator=(const ZephmatJsonWriter&) = delete;

  // Members are written in the order given: to match a dumped object, give
  // them in the order it holds them (sorted by key).
  void BeginObject() override { Begin('{', true); }
  void EndObject() override { End('}'); }
  void BeginArray() override { Begin('[', false); }
  void EndArray() override { End(']'); }
  // The next member's key; its value follows.
  void Key(std::string_view key) override;

  void String(std::string_view text) override;
  void Integer(long long value) override;
  void Bool(bool value) override;
  void Null() override;
  // As nlohmann writes a double: its shortest text that reads back the
  // same, null when it is not finite.
  void Double(double value) override;
  // Any value, dumped by nlohmann where it stands.
  void Value(const nlohmann::json& value);
  // A value that a gathering writer of this depth wrote (Take).
  void Text(std::string_view value);

  // Hands what is gathered to the stream.
  void Flush();
  // What a gathering writer holds, taken out of it; writing may go on
  // after it, the next text following on from the taken one.
  std::string Take() {
    std::string taken = std::move(_buffer);
    _buffer.clear();
    return taken;
  }
  size_t Gathered() const { return _buffer.size(); }

private:
  void Begin(char open, bool object);
  void End(char close);
  // The separator and indentation before a value (none after a key).
  void BeforeValue();
  void NewMember();
  // Levels open in this writer and those it stands in.
  size_t Depth() const { return _depth + _levels.size(); }
  void Indent(size_t depth) { _buffer.append(2 * depth, ' '); }
  void Escaped(std::string_view text);
  void MaybeFlush();

  struct Level {
    bool object;
    bool empty;
  };
  std::ostream* _out = nullptr;  // none: gathering
  size_t _depth = 0;
  bool _compact = false;
  std::string _buffer;
  std::vector<Level> _levels;
  bool _afterKey = false;
};
