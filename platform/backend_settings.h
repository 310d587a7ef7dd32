// Account-service settings of this build: the title id the game logs in with and where the
// service is when nothing else is said. Pass -D... to CMake to change them.
//
// The address the game uses, first match wins:
//   1. `--backend URL` on the command line
//   2. the PELANGI_BACKEND environment variable (URL, or HOST:PORT for http)
//   3. none: the game serves the account service itself on kBackendDefaultAddress
#pragma once
#include <cstdint>

#ifndef PELANGI_TITLE_ID
#define PELANGI_TITLE_ID "5E1A7A"
#endif
#ifndef PELANGI_APP_VERSION
#define PELANGI_APP_VERSION "1.5"
#endif

namespace pelangi::build {

inline constexpr const char* kTitleId = PELANGI_TITLE_ID;       // six hexadecimal digits
inline constexpr const char* kAppVersion = PELANGI_APP_VERSION;  // a plain decimal number
inline constexpr const char* kBackendDefaultHost = "127.0.0.1";
inline constexpr uint16_t kBackendDefaultPort = 27780;
inline constexpr const char* kBackendEnv = "PELANGI_BACKEND";

}  // namespace pelangi::build
