// Recorded sink calls: a kind byte, then a value of fixed size or a length
// and the text.
#include "ZephmatDescriptionTape.h"

#include <cstdint>
#include <cstring>

// Writes the kind, the length as four bytes in the machine's own order, then the text without a
// terminator: Key("ab") takes 1 + 4 + 2 = 7 bytes.
void ZephmatDescriptionTape::Text(char kind, std::string_view text) {
  const auto size = static_cast<std::uint32_t>(text.size());
  _bytes += kind;
  _bytes.append(reinterpret_cast<const char*>(&size), sizeof size);
  _bytes.append(text);
}

// No length is stored, since the kind alone tells Replay how many bytes follow; the type copied
// there must stay the one recorded.
void ZephmatDescriptionTape::Fixed(char kind, const void* value, size_t size) {
  _bytes += kind;
  _bytes.append(static_cast<const char*>(value), size);
}

// Expects a whole recording, as Take returns it, and follows its lengths as they stand. Keys and
// strings reach the sink as views into the recording, so it must stay alive while they are used.
void ZephmatDescriptionTape::Replay(std::string_view recording, ZephmatSink& sink) {
  const char* at = recording.data();
  const char* const end = at + recording.size();
  const auto text = [&]() {
    std::uint32_t size;
    // Copied with memcpy because values lie at any offset, not aligned for their type.
    std::memcpy(&size, at, sizeof size);
    at += sizeof size;
    const std::string_view read(at, size);
    at += size;
    return read;
  };
  while (at < end) {
    // Steps past the kind first; each case must then consume exactly its value, or the next byte
    // is misread as a kind.
    switch (*at++) {
      case kBeginObject: sink.BeginObject(); break;
      case kEndObject: sink.EndObject(); break;
      case kBeginArray: sink.BeginArray(); break;
      case kEndArray: sink.EndArray(); break;
      case kKey: sink.Key(text()); break;
      case kString: sink.String(text()); break;
      case kInteger: {
        long long value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        sink.Integer(value);
        break;
      }
      case kBool: sink.Bool(*at++ != 0); break;
      case kNull: sink.Null(); break;
      case kDouble: {
        double value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        sink.Double(value);
        break;
      }
      default: return;  // never recorded
    }
  }
}
