// A sink that builds the nlohmann tree of what it is given: the
// description that show reads, the same that the streaming writer writes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ZephmatSink.h"

class ZephmatJsonTree final : public ZephmatSink {
public:
  void BeginObject() override { Open(nlohmann::json::object()); }
  void EndObject() override { _open.pop_back(); }
  void BeginArray() override { Open(nlohmann::json::array()); }
  void EndArray() override { _open.pop_back(); }
  void Key(std::string_view key) override { _key.assign(key); }

  void String(std::string_view text) override { Place(std::string(text)); }
  void Integer(long long value) override { Place(value); }
  void Bool(bool value) override { Place(value); }
  void Null() override { Place(nullptr); }
  // Kept as it is: the tree's dump writes a value that is not finite as
  // null, and show reads the value itself.
  void Double(double value) override { Place(value); }

  // The value built, taken out of the sink.
  nlohmann::json Take() { return std::move(_root); }

private:
  // Puts value where the next one goes (the open object's member of the
  // last key, the end of the open array, or the root) and returns it.
  nlohmann::json& Place(nlohmann::json value);
  void Open(nlohmann::json empty) { _open.push_back(&Place(std::move(empty))); }

  nlohmann::json _root;
  // The objects and arrays being filled, innermost last. Only the
  // innermost grows, so the pointers to those around it stay valid.
  std::vector<nlohmann::json*> _open;
  std::string _key;
};
