#pragma once
#include <string>

namespace pelangi::remote {

// Shows one push message at the top of the screen for `seconds` (a newer one replaces it).
void ShowNotificationBanner(const std::string& title, const std::string& body, float seconds = 6.f);

}  // namespace pelangi::remote
