// A description recorded as the calls a sink is given, in a few bytes each,
// to be given again to another sink later and on another thread: the host
// thread, the one that may read the platform's materials, records; export
// and preview make their trees of the recordings elsewhere.
#pragma once

#include <string>
#include <string_view>

#include "ZephmatSink.h"

class ZephmatDescriptionTape final : public ZephmatSink {
public:
  void BeginObject() override { _bytes += kBeginObject; }
  void EndObject() override { _bytes += kEndObject; }
  void BeginArray() override { _bytes += kBeginArray; }
  void EndArray() override { _bytes += kEndArray; }
  void Key(std::string_view key) override { Text(kKey, key); }

  void String(std::string_view text) override { Text(kString, text); }
  void Integer(long long value) override { Fixed(kInteger, &value, sizeof value); }
  void Bool(bool value) override {
    _bytes += kBool;
    _bytes += value ? '\1' : '\0';
  }
  void Null() override { _bytes += kNull; }
  void Double(double value) override { Fixed(kDouble, &value, sizeof value); }

  // The recording, copied out at its size; the tape is left empty with its
  // room kept, so that one tape records many descriptions without growing
  // again for each.
  std::string Take() {
    std::string taken(_bytes);
    _bytes.clear();
    return taken;
  }

  // Gives the sink the calls recorded, in the order they were made.
  static void Replay(std::string_view recording, ZephmatSink& sink);

private:
  static constexpr char kBeginObject = 'o', kEndObject = 'O', kBeginArray = 'a', kEndArray = 'A', kKey = 'k',
                        kString = 's', kInteger = 'i', kBool = 'b', kNull = 'n', kDouble = 'd';

  void Text(char kind, std::string_view text);
  void Fixed(char kind, const void* value, size_t size);

  std::string _bytes;
};
