// Links and store identifiers of this build (pass -D... to CMake to change them).
#pragma once

#ifndef PELANGI_APPLICATION_ID
// A value given on the compiler command line wins over this default. It must be a quoted string,
// since it initialises a const char* below.
#define PELANGI_APPLICATION_ID "com.pelangi.town"
#endif
#ifndef PELANGI_STORE_DEVELOPER_ID
// Goes unescaped into a store link's query, where "+" stands for a space, so an override must
// already be URL-encoded.
#define PELANGI_STORE_DEVELOPER_ID "Pelangi+Studio"
#endif
#ifndef PELANGI_TIKTOK_URL
#define PELANGI_TIKTOK_URL "https://www.tiktok.com/@pelangitown"
#endif
#ifndef PELANGI_YOUTUBE_URL
#define PELANGI_YOUTUBE_URL "https://www.youtube.com/@pelangitown"
#endif
#ifndef PELANGI_INSTAGRAM_URL
#define PELANGI_INSTAGRAM_URL "https://www.instagram.com/pelangitown"
#endif

namespace pelangi::build {

inline constexpr const char* kApplicationId = PELANGI_APPLICATION_ID;
inline constexpr const char* kStoreDeveloperId = PELANGI_STORE_DEVELOPER_ID;
inline constexpr const char* kTiktokUrl = PELANGI_TIKTOK_URL;
inline constexpr const char* kYoutubeUrl = PELANGI_YOUTUBE_URL;
inline constexpr const char* kInstagramUrl = PELANGI_INSTAGRAM_URL;

}  // namespace pelangi::build
