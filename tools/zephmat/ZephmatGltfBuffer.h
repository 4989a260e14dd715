// A glTF scene's binary buffer: the sphere's arrays and, in a .glb, every
// image, held as the pieces they came in and never copied into one: the
// images alone are tens of megabytes at 16,000 materials, and a buffer grown
// by appending would copy them again at every doubling.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

class ZephmatOutputFile;

class ZephmatGltfBuffer {
public:
  // Takes the bytes as the next piece, at a 4-byte boundary (glTF's
  // accessor alignment), zeros before it, and returns its new buffer
  // view's index. target 0 leaves the view without a target.
  int Add(std::string bytes, int target);
  int Add(const void* data, size_t size, int target) {
    return Add(std::string(static_cast<const char*>(data), size), target);
  }

  // The buffer's length: up to the end of the last piece, unpadded.
  size_t Size() const { return _size; }
  // The buffer views, one per piece, in order.
  const nlohmann::json& Views() const { return _views; }
  // Appends the buffer's bytes to the file, the zeros between pieces
  // included, piece by piece.
  void AppendTo(ZephmatOutputFile& out) const;
  // The buffer's bytes as one string (small buffers: a .gltf's sphere).
  std::string Joined() const;
  // The bytes of a view's piece.
  std::string_view Bytes(size_t view) const { return _pieces[view].bytes; }

private:
  struct Piece {
    size_t offset;
    std::string bytes;
  };
  std::vector<Piece> _pieces;
  size_t _size = 0;
  nlohmann::json _views = nlohmann::json::array();
};
