// Room-service settings of this build: the application id and version a client presents, and
// where it connects when nothing else is said. Pass -D... to CMake to change them.
//
// The address a client uses, first match wins:
//   1. `--rooms HOST:PORT` on the command line (AppOptions::rooms, see Network::SetServerAddress)
//   2. the PELANGI_ROOMS environment variable (HOST:PORT)
//   3. kRoomsDefaultAddress below
#pragma once
#include <cstdint>

#ifndef PELANGI_ROOMS_APP_ID
#define PELANGI_ROOMS_APP_ID "pelangi-town"
#endif
#ifndef PELANGI_ROOMS_APP_VERSION
#define PELANGI_ROOMS_APP_VERSION "1.0"
#endif
#ifndef PELANGI_ROOMS_DEFAULT_ADDRESS
#define PELANGI_ROOMS_DEFAULT_ADDRESS "127.0.0.1:27700"
#endif

namespace pelangi::build {

inline constexpr const char* kRoomsAppId = PELANGI_ROOMS_APP_ID;
inline constexpr const char* kRoomsAppVersion = PELANGI_ROOMS_APP_VERSION;
inline constexpr const char* kRoomsDefaultAddress = PELANGI_ROOMS_DEFAULT_ADDRESS;
inline constexpr uint16_t kRoomsDefaultPort = 27700;
inline constexpr const char* kRoomsAddressEnv = "PELANGI_ROOMS";

}  // namespace pelangi::build
