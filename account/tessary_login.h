// The player's account in the main menu: logs the device in once per run, reads the account,
// asks for a display name when there is none, saves a new name, starts online play from the
// account panel, and can reset the account.
#pragma once
#include <functional>
#include <string>

#include "platform/engine.h"

namespace pelangi {

class MenuManager;
namespace backend_client {
struct AccountError;
struct AccountInfo;
struct LoginResult;
}  // namespace backend_client

class TessaryLogin : public Behaviour {
 public:
  Ref<MenuManager> menuManager;
  Ref<GameObject> LoadingPanel;
  Ref<GameObject> LoginPanel;
  Ref<GameObject> Warning;
  Ref<GameObject> ToShort;
  Ref<GameObject> Sukses;
  Ref<GameObject> NoInternetPannel;
  Ref<GameObject> buttonCancel;
  Ref<GameObject> buttonDelete;
  Ref<Text> PemainName;
  Ref<Text> PemainID;
  Ref<InputField> NameInputField;
  static inline bool isInitialized = false;
  // When the name panel that the login opens by itself may show (the menu: once the loading
  // screen, its advertisement and the notification question have gone); null: at once. The
  // player's own NAME button opens it at once either way.
  std::function<bool()> showNameWhen;

  void OnCreate() override;
  void OnFrame() override;

  void InitializedVennor();
  void VennorLogin();
  void GetAccountInfo();
  void RegisterDisplayName();
  void TombolUsername();
  void TombolMultiplayer();
  void DeleteAccount();
  void Logout();
  static std::string ReturnMobileID();

  // The name rule of the name panel: at least 5 UTF-16 code units.
  static int Utf16Length(const std::string& utf8);

 private:
  Routine HideLoadingAfter(float seconds);
  static void ForgetCredentials();
  // Answers of the account service; skipped when this component has gone meanwhile.
  void LoginSucceeded(const backend_client::LoginResult& result);
  void LoginFailed(const backend_client::AccountError& error);
  void ShowAccountInfo(const backend_client::AccountInfo& info);
  void DisplayNameStored(const std::string& stored);
  void DisplayNameRefused(const backend_client::AccountError& error);
  void ShowName(const std::string& name);
  void ShowAccountButtons(bool show);
  void AskForName();  // the login's own opening of the name panel
  Routine AskForNameWhenClear();
  bool nameWaiting_ = false;
};

// Shows the service's own words for a refusal in the message panel's "Message" text, when the
// panel has one (the panel keeps its general wording otherwise).
void ShowServiceMessage(GameObject* panel, const std::string& message);

}  // namespace pelangi
