// What a client presents and where it connects unless told otherwise: the application id and
// version the room service checks, and its default address. Pass -D... to CMake to change them.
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

}  // namespace pelangi::build
