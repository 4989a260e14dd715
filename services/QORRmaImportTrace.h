// The library's one trace channel, "QORRmaImport", shared by the services
// and the component. Created on demand by constructors, never destroyed.
#pragma once

#include "QORRmaImportExport.h"

class QORTrace;

class QOR_RMAIMPORT_API QORRmaImportTrace {
public:
  // Creates the channel when it does not exist yet; it stays absent when it
  // cannot be created (and the next call tries again).
  static void Open();
  // Writes text at level 2 when the channel exists and is active; never
  // creates the channel.
  static void Print(const char* text);
  // The channel, or null.
  static QORTrace* Channel();
};
