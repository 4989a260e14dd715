// The preview page's GLB and its image scripts: the pieces that both ways
// of making them share, the scene read back and the scene's writer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

std::string Base64(const unsigned char* bytes, size_t size);

// Images leave the page's GLB for scripts of about 1 MB each, loaded when a
// thumbnail first needs one of their images: at 16,000 materials they are
// two thirds of the scene, and the page's first screen needs a handful.
class ZephmatPreviewImageScripts {
public:
  // Adds the image to the script being filled and returns the URI the
  // page's GLB gives it ("zephmat-image:SCRIPT/INDEX").
  std::string Add(const std::string& mimeType, std::string_view bytes);
  // Ends the script being filled; the scripts, in order.
  std::vector<std::string> Finish();

private:
  void FinishScript();

  std::vector<std::string> _scripts;
  std::string _script;
  size_t _inScript = 0;
};

// A GLB of the JSON text (padded with blanks) and, when there is one, the
// binary chunk.
std::string PreviewGlb(std::string text, std::string_view binary);
