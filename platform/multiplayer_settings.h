// Room-service settings of this build: the application id and version a client presents, and
// where it connects when nothing else is said (protocol/defaults.h holds the values).
//
// The address a client uses, first match wins:
//   1. `--rooms HOST:PORT` on the command line (AppOptions::rooms, see Network::SetServerAddress)
//   2. the PELANGI_ROOMS environment variable (HOST:PORT)
//   3. kRoomsDefaultAddress
#pragma once
#include "protocol/defaults.h"

namespace pelangi::build {

inline constexpr const char* kRoomsAddressEnv = "PELANGI_ROOMS";

}  // namespace pelangi::build
