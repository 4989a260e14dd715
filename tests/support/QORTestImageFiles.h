// Small image fixtures shared by the image tests: files written by hand or
// through libpng where the shared encoders cannot make them.
#pragma once

#include <cstdint>
#include <string>

#include "QORPixelImage.h"
#include "QORTestSupport.h"

namespace qortest {


// A palette PNG (8-bit indices) of width x height whose pixel i takes
// palette entry i % entries; palette is RGB triples.
Bytes EncodePalettePNG(int width, int height, const Bytes& palette, int entries);
// A 16-bit RGB PNG whose samples are the 8-bit samples of pixels times 257.
Bytes Encode16BitPNG(int width, int height, const Bytes& pixels);
// An uncompressed 24-bit TGA (bottom-up rows, BGR order) of RGB pixels.
Bytes EncodeRawTGA(int width, int height, const Bytes& pixels);

// Small valid files whose headers are rewritten to announce another size
// (the data that follows stays that of the small image).
Bytes ResizedPNG(uint32_t width, uint32_t height);
Bytes ResizedJPEG(uint16_t width, uint16_t height);
Bytes ResizedBMP(int32_t width, int32_t height);
Bytes ResizedTGA(uint16_t width, uint16_t height);

// Pixels of an image as a byte vector (empty without pixels).
Bytes PixelsOf(const QORPixelImage& image);
// Width, height, format, pixel byte count and a 64-bit digest of every
// pixel byte ("no image", "no pixels" where there are none): two images
// compare as their summaries, and a failure prints a line, not megabytes.
std::string ImageSummary(const QORPixelImage* image);

}  // namespace qortest
