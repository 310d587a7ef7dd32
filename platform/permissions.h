// The runtime permission prompt: an in-game dialog asking the player to allow something, with
// three answers (allow, don't allow, don't allow and don't ask again). An answer is remembered
// in the data folder (file "permissions"), so a granted or permanently denied permission is not
// asked again in later runs.
#pragma once
#include <functional>
#include <string>

namespace pelangi {

struct PermissionCallbacks {
  std::function<void(const std::string& permission)> PermissionGranted;
  std::function<void(const std::string& permission)> PermissionDenied;
  std::function<void(const std::string& permission)> PermissionDeniedAndDontAskAgain;
};

class Permission {
 public:
  static constexpr const char* PostNotifications = "android.permission.POST_NOTIFICATIONS";

  static bool HasUserAuthorizedPermission(const std::string& permission);
  // Shows the dialog (objects PermissionDialog, PermissionAllow, PermissionDeny,
  // PermissionDenyForever) and calls one callback with the answer. Already granted or denied for
  // good: that callback is called on the next frame without a dialog.
  static void RequestUserPermission(const std::string& permission, PermissionCallbacks callbacks);
  static bool IsDialogShowing();
  static void ForgetAnswers();  // tests: every permission is unasked again
};

}  // namespace pelangi
