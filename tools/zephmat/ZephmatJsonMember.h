// A member of a JSON object by reference: nlohmann's value() copies what it
// returns, which for a report's elements or materials is the whole list.
#pragma once

#include <nlohmann/json.hpp>

// The member, or a null value when object is no object or lacks it.
inline const nlohmann::json& JsonMember(const nlohmann::json& object, const char* key) {
  static const nlohmann::json none;
  if (!object.is_object()) return none;
  const auto found = object.find(key);
  return found == object.end() ? none : *found;
}
