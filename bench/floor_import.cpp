// The floor that a whole import is measured against: the least work any
// importer of an archive must do. Every entry is read once (inflated and
// checked against its CRC), every XML entry parsed once (the trees kept to
// the end, as an importer keeps them), and every image that
// "QORRepImage.zeph" names written once to DIR and decoded once (its pixels
// dropped after decoding). With THREADS, the entries are shared out over
// that many threads, each with its own opening of the archive: the least
// work spread over as many processors.
//
//   floor_import ARCHIVE DIR [THREADS]
#include <png.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <thread>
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
  // libzip checks the CRC once it reaches the end of the data.
  unsigned char extra;
  const bool ended = read == static_cast<zip_int64_t>(stat.size) && zip_fread(file, &extra, 1) == 0;
  zip_fclose(file);
  return ended;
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


// What one thread does with its share of the entries: every threads-th
// one, from first on, through an opening of the archive of its own.
struct Share {
  std::vector<std::unique_ptr<pugi::xml_document>> documents;
  size_t written = 0;
  size_t decoded = 0;
  bool opened = false;
};

void Handle(const char* path, const std::string& directory, const std::map<zip_int64_t, std::string>& images,
            zip_int64_t skip, zip_int64_t first, zip_int64_t threads, Share& share) {
  int error = 0;
  zip_t* archive = zip_open(path, ZIP_RDONLY, &error);
  if (!archive) return;
  share.opened = true;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = first; i < count; i += threads) {
    if (i == skip) continue;
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    Bytes bytes;
    if (!name || !ReadEntry(archive, static_cast<zip_uint64_t>(i), bytes)) continue;
    if (IsXml(name)) {
      auto document = std::make_unique<pugi::xml_document>();
      if (document->load_buffer(bytes.data(), bytes.size())) share.documents.push_back(std::move(document));
      continue;
    }
    // An image is handled by the entry that holds its name first.
    const auto image = images.find(i);
    if (image == images.end()) continue;
    if (FILE* out = std::fopen((directory + "/" + image->second).c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
      ++share.written;
    }
    if (DecodePng(bytes) > 0) ++share.decoded;
  }
  zip_discard(archive);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: floor_import ARCHIVE DIR [THREADS]\n";
    return 2;
  }
  const int threads = argc == 4 ? std::atoi(argv[3]) : 1;
  if (threads < 1 || threads > 64) {
    std::cerr << "floor_import: THREADS is 1 to 64\n";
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
  std::vector<std::unique_ptr<pugi::xml_document>> documents;
  std::map<zip_int64_t, std::string> images;  // entry index -> the name it is written as
  const zip_int64_t imageList = zip_name_locate(archive, "QORRepImage.zeph", 0);
  if (imageList >= 0) {
    Bytes bytes;
    auto document = std::make_unique<pugi::xml_document>();
    if (ReadEntry(archive, static_cast<zip_uint64_t>(imageList), bytes) &&
        document->load_buffer(bytes.data(), bytes.size())) {
      for (pugi::xml_node group : document->document_element().children("QORRepImage"))
        for (pugi::xml_node image : group.children("QORRepresentationImage")) {
          const std::string name = AfterLast(image.attribute("associatedFile").value(), ':');
          const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
          if (index >= 0 && index != imageList) images.emplace(index, name);
        }
      documents.push_back(std::move(document));
    }
  }
  zip_discard(archive);

  std::vector<Share> shares(static_cast<size_t>(threads));
  if (threads == 1) {
    Handle(argv[1], directory, images, imageList, 0, 1, shares[0]);
  } else {
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
      running.emplace_back(Handle, argv[1], std::cref(directory), std::cref(images), imageList, t, threads,
                           std::ref(shares[static_cast<size_t>(t)]));
    for (std::thread& thread : running) thread.join();
  }
  size_t parsed = documents.size(), written = 0, decoded = 0;
  for (const Share& share : shares) {
    if (!share.opened) {
      std::cerr << "floor_import: cannot open " << argv[1] << " again\n";
      return 1;
    }
    parsed += share.documents.size();
    written += share.written;
    decoded += share.decoded;
  }
  std::cout << "floor: " << count << " entries, " << parsed << " XML entries parsed, " << written
            << " images written, " << decoded << " decoded, on " << threads << " thread(s)\n";
  return 0;
}
