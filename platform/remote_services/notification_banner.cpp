// How a push message shows on desktop, where no system tray takes it: a banner across the top of
// the window for a few seconds, as a phone shows a notification. Only when the player allowed
// notifications.
#include "platform/remote_services/notification_banner.h"

#include "platform/engine/core.h"
#include "platform/engine/ui.h"
#include "platform/permissions.h"

namespace pelangi::remote {
namespace {
Ref<GameObject> g_banner;
}

void ShowNotificationBanner(const std::string& title, const std::string& body, float seconds) {
  if (!Permission::HasUserAuthorizedPermission(Permission::PostNotifications)) return;
  if (g_banner) Destroy(g_banner.get());
  GameObject* canvas = Widgets::CreateCanvas("PushNotification", 950);
  SurviveSceneLoads(canvas);
  g_banner = canvas;
  Image* card = Widgets::CreateImage("PushNotificationCard", canvas->transform(), Color(0.1f, 0.12f, 0.2f, 0.92f));
  card->GetComponent<RectTransform>()->SetRect({0.5f, 1.f}, {0, -20}, {900, 130}, {0.5f, 1.f});
  Text* head = Widgets::CreateText("PushNotificationTitle", card->transform(), title.empty() ? "Pelangi Town" : title, 28,
                                   TextAnchor::MiddleLeft, Color(1.f, 0.78f, 0.2f, 1.f));
  head->fontStyle = FontStyle::Bold;
  head->GetComponent<RectTransform>()->SetRect({0.f, 1.f}, {24, -14}, {850, 40}, {0.f, 1.f});
  Text* text = Widgets::CreateText("PushNotificationBody", card->transform(), body, 26, TextAnchor::UpperLeft, Color(1.f));
  text->GetComponent<RectTransform>()->SetRect({0.f, 1.f}, {24, -58}, {850, 64}, {0.f, 1.f});
  Button* close = Widgets::CreateButton("PushNotificationClose", card->transform(), "x", Color(1.f, 1.f, 1.f, 0.2f));
  close->GetComponent<RectTransform>()->SetRect({1.f, 1.f}, {-10, -10}, {44, 44}, {1.f, 1.f});
  Ref<GameObject> self = canvas;
  close->onClick.AddListener([self] {
    if (self) Destroy(self.get());
  });
  Destroy(canvas, seconds);
}

}  // namespace pelangi::remote
