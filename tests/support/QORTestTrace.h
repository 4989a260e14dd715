// What the "QORRmaImport" trace channel prints while a test runs, and how
// often a line occurs in it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "QORTestSupport.h"
#include "QORTrace.h"

namespace qortest {

// Everything the "QORRmaImport" channel prints while the object lives.
class TraceCapture {
public:
  TraceCapture() : _file(_dir.file("trace.txt")) {
    WriteFile(_file, std::string());
    _fd = ::open(_file.c_str(), O_WRONLY | O_APPEND);
    QORTrace::RedirectAll(_fd);
    QORTrace::Enable("QORRmaImport", 2);
  }
  ~TraceCapture() { Stop(); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // The text printed so far; stops the capture.
  std::string Text() {
    Stop();
    const Bytes bytes = ReadFile(_file);
    return std::string(bytes.begin(), bytes.end());
  }

private:
  void Stop() {
    if (_fd < 0) return;
    QORTrace::Enable("QORRmaImport", 0);
    QORTrace::RedirectAll(-1);
    ::close(_fd);
    _fd = -1;
  }

  TempDir _dir;
  std::string _file;
  int _fd = -1;
};

// How often needle occurs in text.
inline int Count(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

}  // namespace qortest
