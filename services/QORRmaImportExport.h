// Symbol visibility of the plug-in library: only what carries
// QOR_RMAIMPORT_API is exported.
#pragma once

#define QOR_RMAIMPORT_API __attribute__((visibility("default")))
