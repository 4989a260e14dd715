// The library's trace channel.
#include "QORRmaImportTrace.h"

#include "QORTrace.h"

namespace {
QORTrace* g_channel = nullptr;
}

void QORRmaImportTrace::Open() {
  if (!g_channel) g_channel = QORTrace::Create("QORRmaImport", "Traces for rendering material features", 0, "STDERR", 1024);
}

void QORRmaImportTrace::Print(const char* text) {
  if (!g_channel) return;
  // Asked for again at each call rather than kept; a null flag counts as inactive, so the text is
  // then dropped without a word.
  const int* flag = g_channel->GetActivationFlag();
  if (flag && *flag) g_channel->TraPrint(2, text);
}

QORTrace* QORRmaImportTrace::Channel() { return g_channel; }
