// Fixtures shared by the service object's tests: an archive made current
// for a scope, collected trace output, and the process-wide state that the
// service object leaves behind.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "QORApplication.h"
#include "QORRmaImportServices.h"
#include "QORTestSupport.h"
#include "QORTrace.h"
#include "QORZephArchive.h"

namespace servicestest {

// An in-memory archive, current (handed out by the factory) while the
// object lives.
class CurrentArchive {
public:
  explicit CurrentArchive(const std::vector<QORZephArchive::Entry>& entries) {
    QORIZephImportManager* manager = nullptr;
    if (FAILED(QORZephArchive::FromEntries(entries, manager)) || !manager) {
      ADD_FAILURE() << "no in-memory archive";
      return;
    }
    Adopt(manager);
  }
  // Over a manager that carries one reference for this object.
  explicit CurrentArchive(QORIZephImportManager* manager) { Adopt(manager); }
  ~CurrentArchive() {
    _scope.reset();
    if (_manager) _manager->Release();
  }
  CurrentArchive(const CurrentArchive&) = delete;
  CurrentArchive& operator=(const CurrentArchive&) = delete;

  QORIZephImportManager* manager() const { return _manager; }

private:
  void Adopt(QORIZephImportManager* manager) {
    _manager = manager;
    if (_manager) _scope = std::make_unique<QORZephImportScope>(_manager);
  }

  QORIZephImportManager* _manager = nullptr;
  std::unique_ptr<QORZephImportScope> _scope;
};

// Everything the "QORRmaImport" channel prints while the object lives.
class TraceCapture {
public:
  TraceCapture() : _file(_dir.file("trace.txt")) {
    qortest::WriteFile(_file, std::string());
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
    const qortest::Bytes bytes = qortest::ReadFile(_file);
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

  qortest::TempDir _dir;
  std::string _file;
  int _fd = -1;
};

// How often needle occurs in text.
inline int Count(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

// Flushes whatever a test left in the cache and disarms the idle command,
// so that every test starts from an empty cache and no armed command.
inline void ResetServicesState() {
  if (QORRmaImportServices::_xOnIdleCmd && !QORApplication::MainApplication()) {
    QORApplication application("cleanup");
    QORRmaImportServices::OnIdleCB(nullptr, 2, nullptr);
  } else {
    QORRmaImportServices::OnIdleCB(nullptr, 2, nullptr);
  }
}

}  // namespace servicestest
