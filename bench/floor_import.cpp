// The floor that a whole import is measured against: the least work any
// importer of an archive must do. Every entry is read once, every XML entry
// parsed once (the trees kept to the end, as an importer keeps them), and
// every image that "QORRepImage.zeph" names written once to DIR and decoded
// once (its pixels dropped after decoding).
//
//   floor_import ARCHIVE DIR
#include <png.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

bool ReadEntry(zip_t* archive, zip_uint64_t index, Bytes& bytes) {
  zip_stat_t stat;
  if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return false;
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (!file) return false;
  bytes.resize(stat.size);
  const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
  zip_fclose(file);
  return read == static_cast<zip_int64_t>(stat.size);
}

bool IsXml(const std::string& name) {
  const auto ends = [&](const char* suffix) {
    const size_t n = std::strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
  };
  return ends(".zeph") || ends(".xml");
}

size_t DecodePng(const Bytes& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return 0;
  image.format = PNG_FORMAT_RGB;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok ? pixels.size() : 0;
}

std::string AfterLast(const std::string& text, char mark) {
  const size_t at = text.rfind(mark);
  return at == std::string::npos ? text : text.substr(at + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: floor_import ARCHIVE DIR\n";
    return 2;
  }
  int error = 0;
  zip_t* archive = zip_open(argv[1], ZIP_RDONLY, &error);
  if (!archive) {
    std::cerr << "floor_import: cannot open " << argv[1] << "\n";
    return 1;
  }
  const std::string directory = argv[2];
  const zip_int64_t count = zip_get_num_entries(archive, 0);

  // The image list first, so that every other entry is handled as it is
  // read and only the parsed trees stay.
  std::map<std::string, bool> named;  // entry name -> handled already
  std::vector<std::unique_ptr<pugi::xml_document>> documents;
  const zip_int64_t imageList = zip_name_locate(archive, "QORRepImage.zeph", 0);
  if (imageList >= 0) {
    Bytes bytes;
    auto document = std::make_unique<pugi::xml_document>();
    if (ReadEntry(archive, static_cast<zip_uint64_t>(imageList), bytes) &&
        document->load_buffer(bytes.data(), bytes.size())) {
      for (pugi::xml_node group : document->document_element().children("QORRepImage"))
        for (pugi::xml_node image : group.children("QORRepresentationImage"))
          named.emplace(AfterLast(image.attribute("associatedFile").value(), ':'), false);
      documents.push_back(std::move(document));
    }
  }

  size_t written = 0, decoded = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    if (i == imageList) continue;
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    Bytes bytes;
    if (!name || !ReadEntry(archive, static_cast<zip_uint64_t>(i), bytes)) continue;
    if (IsXml(name)) {
      auto document = std::make_unique<pugi::xml_document>();
      if (document->load_buffer(bytes.data(), bytes.size())) documents.push_back(std::move(document));
      continue;
    }
    auto image = named.find(name);
    if (image == named.end() || image->second) continue;
    image->second = true;
    if (FILE* out = std::fopen((directory + "/" + name).c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
      ++written;
    }
    if (DecodePng(bytes) > 0) ++decoded;
  }
  zip_discard(archive);
  std::cout << "floor: " << count << " entries, " << documents.size() << " XML entries parsed, " << written
            << " images written, " << decoded << " decoded\n";
  return 0;
}
