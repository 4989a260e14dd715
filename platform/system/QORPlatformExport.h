// Symbol visibility of the platform library: everything is hidden unless it
// is part of the platform's API and marked with QOR_PLATFORM_API.
#pragma once

#define QOR_PLATFORM_API __attribute__((visibility("default")))
