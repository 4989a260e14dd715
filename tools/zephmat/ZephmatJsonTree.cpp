// Building a tree from a sink's calls.
#include "ZephmatJsonTree.h"

nlohmann::json& ZephmatJsonTree::Place(nlohmann::json value) {
  if (_open.empty()) return _root = std::move(value);
  nlohmann::json& into = *_open.back();
  if (into.is_object()) return into[_key] = std::move(value);
  into.push_back(std::move(value));
  return into.back();
}
