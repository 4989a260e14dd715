// Encodes raw pixels as PNG, JPEG, BMP or TGA bytes in memory, with stb:
// the tests, the sample archive's assembler, the benchmark's archive
// generator, the environment map's generator and the fuzz corpus maker
// draw their images with it.
#pragma once

#include <cstdint>
#include <vector>

// pixels holds width x height pixels of channels bytes each (1 grey, 2 grey
// and alpha, 3 RGB, 4 RGBA), row by row from the top. Empty on failure.
std::vector<unsigned char> QOREncodePNG(int width, int height, int channels, const std::vector<unsigned char>& pixels);
std::vector<unsigned char> QOREncodeJPEG(int width, int height, int channels, const std::vector<unsigned char>& pixels,
                                         int quality = 95);
std::vector<unsigned char> QOREncodeBMP(int width, int height, int channels, const std::vector<unsigned char>& pixels);
std::vector<unsigned char> QOREncodeTGA(int width, int height, int channels, const std::vector<unsigned char>& pixels);

// A bitmap laid out by hand, for the layouts stb does not write (run-length
// pixels, top-down rows, palettes beside true colour, bit-field masks): the
// 14-byte file header, a 40-byte info header with that width, height
// (negative: rows stored top-down), bits per pixel, compression and count
// of palette colours, then afterHeader (masks, palette) and pixels as
// given.
std::vector<unsigned char> QOREncodeBMPLayout(int32_t width, int32_t height, uint16_t bitsPerPixel,
                                              uint32_t compression, uint32_t colorsUsed,
                                              const std::vector<unsigned char>& afterHeader,
                                              const std::vector<unsigned char>& pixels);
