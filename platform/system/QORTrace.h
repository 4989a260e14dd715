// A named trace channel. Channels are off by default; the environment
// variable QOR_TRACE turns them on ("QORRmaImport", "all", or a
// comma-separated list of names, each optionally followed by ":level"), and
// so does QORTrace::Enable. An active channel prints lines whose level is at
// most its level.
#pragma once

#include <string>

#include "QORPlatformExport.h"

class QOR_PLATFORM_API QORTrace {
public:
  // name, description, mode (0: plain lines), destination ("STDERR" or
  // "STDOUT"; anything else is standard error), and the size of the line
  // buffer. Prefer Create, which reports a channel that cannot be made as
  // null instead of throwing.
  QORTrace(const char* name, const char* description, int mode, const char* destination, int bufferSize);
  ~QORTrace();

  QORTrace(const QORTrace&) = delete;
  QORTrace& operator=(const QORTrace&) = delete;

  // A new channel, or null when it cannot be created (no name, no memory).
  static QORTrace* Create(const char* name, const char* description, int mode, const char* destination,
                          int bufferSize) noexcept;

  // The on/off flag: 0 when off, else the highest level printed. Never null
  // for a constructed channel.
  int* GetActivationFlag() { return &_level; }
  bool IsActive() const { return _level != 0; }

  // Writes text as it is (no prefix, no added line feed) while the channel is
  // active and level is at most the channel's level.
  void TraPrint(int level, const char* text);

  const std::string& GetName() const { return _name; }

  // Turns channels of that name ("all" for every channel) on at level, or off
  // with 0, now and for channels created later. Overrides QOR_TRACE.
  static void Enable(const char* name, int level = 9);
  // Forgets every Enable call: existing channels go back to what QOR_TRACE
  // says now, and later channels follow QOR_TRACE alone. For tests.
  static void ResetEnable();
  // How many channels exist now. For tests.
  static int GetLiveCount();
  // Redirects every channel's output to a file descriptor (-1 restores the
  // channel's own destination). For hosts and tests that collect traces.
  static void RedirectAll(int fileDescriptor);

private:
  std::string _name;
  std::string _description;
  int _mode;
  int _destination;  // file descriptor
  int _level;
};
