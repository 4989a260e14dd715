// The page's GLB: base64, the image scripts and the GLB's chunks.
#include "ZephmatPreviewGlb.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace {

// Compared with the script's text after an image is added, so base64 and punctuation count towards
// it and a script ends up longer than this by up to one image.
constexpr size_t kImageScriptBytes = 1 << 20;
constexpr uint32_t kMagic = 0x46546C67, kJson = 0x4E4F534A, kBin = 0x004E4942;

// Lowest byte first whatever the machine's own order, as GLB requires: 2 becomes the bytes 02 00
// 00 00.
void AppendWord(std::string& bytes, uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((word >> (8 * i)) & 0xff);
}

}  // namespace

// Three bytes become four characters of six bits each. A rest of one or two bytes is padded with
// '=' to a full group: the single byte 0x4D gives the indexes 19 and 16, hence "TQ==".
std::string Base64(const unsigned char* bytes, size_t size) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for sizes 0 and 1.
  for (; i + 2 < size; i += 3) {
    const unsigned n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
  }
  if (i < size) {
    unsigned n = bytes[i] << 16;
    if (i + 1 < size) n |= bytes[i + 1] << 8;
    out += alphabet[n >> 18];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < size ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string ZephmatPreviewImageScripts::Add(const std::string& mimeType, std::string_view bytes) {
  _script += (_inScript ? ",[" : "[") + nlohmann::json(mimeType).dump() + ",\"" +
             Base64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) + "\"]";
  // The URI is built before FinishScript can run, since that call moves on the script number and
  // sets the index back to 0.
  const std::string uri = "zephmat-image:" + std::to_string(_scripts.size()) + "/" + std::to_string(_inScript++);
  if (_script.size() >= kImageScriptBytes) FinishScript();
  return uri;
}

void ZephmatPreviewImageScripts::FinishScript() {
  // Without this an empty script would be added when the last image had just filled one, or when
  // there were no images.
  if (_inScript == 0) return;
  _scripts.push_back("(window.ZEPHMAT_IMAGES = window.ZEPHMAT_IMAGES || {})[" + std::to_string(_scripts.size()) +
                     "] = [" + _script + "];\n");
  _script.clear();
  _inScript = 0;
}

std::vector<std::string> ZephmatPreviewImageScripts::Finish() {
  FinishScript();
  return std::move(_scripts);
}

std::string PreviewGlb(std::string text, std::string_view binary) {
  while (text.size() % 4 != 0) text += ' ';
  std::string page;
  page.reserve(28 + text.size() + binary.size());
  AppendWord(page, kMagic);
  AppendWord(page, 2);
  // 20 is the file header of 12 bytes plus the JSON chunk's header of 8. A text of 5 bytes is
  // padded to 8, so the length without a binary is 28. The binary is not padded here, so its size
  // must already be a multiple of four for an aligned chunk.
  AppendWord(page, static_cast<uint32_t>(20 + text.size() + (binary.empty() ? 0 : 8 + binary.size())));
  AppendWord(page, static_cast<uint32_t>(text.size()));
  AppendWord(page, kJson);
  page += text;
  if (!binary.empty()) {
    AppendWord(page, static_cast<uint32_t>(binary.size()));
    AppendWord(page, kBin);
    page += binary;
  }
  return page;
}
