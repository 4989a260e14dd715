// The library's trace channel.
#include "QORRmaImportTrace.h"

#include "QORTrace.h"

namespace {
QORTrace* channel = nullptr;
}

void QORRmaImportTrace::Open() {
  if (!channel) channel = QORTrace::Create("QORRmaImport", "Traces for rendering material features", 0, "STDERR", 1024);
}

void QORRmaImportTrace::Print(const char* text) {
  if (!channel) return;
  const int* flag = channel->GetActivationFlag();
  if (flag && *flag) channel->TraPrint(2, text);
}

QORTrace* QORRmaImportTrace::Channel() { return channel; }
