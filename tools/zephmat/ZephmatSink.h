// Where the host's descriptions go, value by value, in the order of a JSON
// text: a material is described once, against this, and the description
// becomes a tree (ZephmatJsonTree, for show) or streamed text
// (ZephmatJsonWriter, for --json) by the sink it is given.
#pragma once

#include <string_view>

class ZephmatSink {
public:
  virtual ~ZephmatSink() = default;

  // Members go in the order given: a description gives them sorted by
  // key, the order in which a dumped tree holds them, so that both sinks
  // make the same bytes.
  virtual void BeginObject() = 0;
  virtual void EndObject() = 0;
  virtual void BeginArray() = 0;
  virtual void EndArray() = 0;
  // The next member's key; its value follows.
  virtual void Key(std::string_view key) = 0;

  virtual void String(std::string_view text) = 0;
  virtual void Integer(long long value) = 0;
  virtual void Bool(bool value) = 0;
  virtual void Null() = 0;
  // Written as nlohmann writes a double: its shortest text that reads back
  // the same, null when it is not finite.
  virtual void Double(double value) = 0;
};
