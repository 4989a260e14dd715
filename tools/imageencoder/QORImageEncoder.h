// Encodes raw pixels as PNG, JPEG, BMP or TGA bytes in memory, with stb:
// the tests, the sample archive's assembler, the benchmark's archive
// generator and the environment map's generator draw their images with it.
#pragma once

#include <vector>

// pixels holds width x height pixels of channels bytes each (1 grey, 2 grey
// and alpha, 3 RGB, 4 RGBA), row by row from the top. Empty on failure.
std::vector<unsigned char> QOREncodePNG(int width, int height, int channels, const std::vector<unsigned char>& pixels);
std::vector<unsigned char> QOREncodeJPEG(int width, int height, int channels, const std::vector<unsigned char>& pixels,
                                         int quality = 95);
std::vector<unsigned char> QOREncodeBMP(int width, int height, int channels, const std::vector<unsigned char>& pixels);
std::vector<unsigned char> QOREncodeTGA(int width, int height, int channels, const std::vector<unsigned char>& pixels);
