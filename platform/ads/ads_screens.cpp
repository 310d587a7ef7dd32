// The SDK's screens. The interface layer is not in this build yet: ads run without drawing.
#include "platform/ads/ads_core.h"

namespace pelangi::ads {
Screens* InstallDefaultScreens() { return nullptr; }
}  // namespace pelangi::ads
