// The binary buffer as pieces: offsets settled as they come, bytes written
// in order with the zeros of the alignment between them.
#include "ZephmatGltfBuffer.h"

#include "ZephmatOutputFolder.h"

namespace {

constexpr size_t kAlignment = 4;

}  // namespace

int ZephmatGltfBuffer::Add(std::string bytes, int target) {
  const size_t offset = (_size + kAlignment - 1) / kAlignment * kAlignment;
  nlohmann::json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes.size()}};
  if (target) view["target"] = target;
  _views.push_back(std::move(view));
  _size = offset + bytes.size();
  _pieces.push_back({offset, std::move(bytes)});
  return static_cast<int>(_views.size()) - 1;
}

void ZephmatGltfBuffer::AppendTo(ZephmatOutputFile& out) const {
  static constexpr char zeros[kAlignment] = {};
  size_t at = 0;
  for (const Piece& piece : _pieces) {
    out.Append(zeros, piece.offset - at);
    out.Append(piece.bytes);
    at = piece.offset + piece.bytes.size();
  }
}

std::string ZephmatGltfBuffer::Joined() const {
  std::string bytes;
  bytes.reserve(_size);
  for (const Piece& piece : _pieces) {
    bytes.resize(piece.offset, '\0');
    bytes += piece.bytes;
  }
  return bytes;
}
