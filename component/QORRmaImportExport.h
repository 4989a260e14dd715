// Symbol visibility of the plug-in library (services/ and component/): only
// what carries QOR_RMAIMPORT_API is exported. Here beside the component's
// interface, which hosts include without anything of services/.
#pragma once

#define QOR_RMAIMPORT_API __attribute__((visibility("default")))
