/*
 * Logs this device into the account service when the menu is created and keeps the stored "UserID"
 * and "Username", the labels and the account buttons in step with the answers. A successful login
 * leads to a read of the account, and an account without a name leads to the name panel. A name
 * sent from there is stored and used as network nickname only once the service has accepted it.
 * Answers bound with Call(this, ...) are dropped when the component has gone, while the lambdas
 * around them still run, so whatever must outlast the menu belongs in the lambdas.
 */
#include "account/tessary_login.h"

#include "platform/backend.h"
#include "platform/backend_settings.h"
#include "platform/multiplayer.h"
#include "shell/menu_manager.h"
#include "shell/settings_keys.h"

namespace pelangi {

using backend_client::AccountClient;
using backend_client::AccountError;

namespace {
void SetShown(const Ref<GameObject>& go, bool shown) {
  if (go) go->SetActive(shown);
}
}  // namespace

void ShowServiceMessage(GameObject* panel, const std::string& message) {
  if (!panel || message.empty()) return;
  for (Text* t : panel->GetComponentsInChildren<Text>(true))
    if (t->gameObject()->name == "Message") t->text = message;
}

// Counts lead bytes and skips the rest, so the input must be valid UTF-8. "é" (C3 A9) gives 1 and
// an emoji (F0 9F 98 80) gives 2, so three emoji count 6 and pass the minimum of 5.
int TessaryLogin::Utf16Length(const std::string& s) {
  int units = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte
    units += b >= 0xF0 ? 2 : 1;        // outside the basic plane: a surrogate pair
  }
  return units;
}

std::string TessaryLogin::ReturnMobileID() { return Device::UniqueId(); }

void TessaryLogin::ShowName(const std::string& name) {
  if (PemainName) PemainName->text = name;
}

void TessaryLogin::ShowAccountButtons(bool show) {
  SetShown(buttonCancel, show);
  SetShown(buttonDelete, show);
}

// The stored name and id are shown before the login starts, so the labels are filled without
// waiting for the service.
void TessaryLogin::OnCreate() {
  if (StoredSettings::HasKey("Username")) {
    ShowName(StoredSettings::GetString("Username"));
    if (PemainID) PemainID->text = StoredSettings::GetString("UserID");
    ShowAccountButtons(true);
  } else {
    ShowAccountButtons(false);
  }
  menuManager = FindObjectOfType<MenuManager>();
  InitializedVennor();
}

void TessaryLogin::OnFrame() {
  if (Input::GetKeyDown(Key::Return)) RegisterDisplayName();
}

void TessaryLogin::InitializedVennor() {
  // The flag is static: a menu built again in the same run stops here and relies on the stored
  // values OnCreate has shown.
  if (isInitialized) return;
  VennorLogin();
  Log::Message("Vennor Login");
  isInitialized = true;
}

void TessaryLogin::VennorLogin() {
  // Set ahead of the early returns, so account calls made later from the buttons have the title id
  // too.
  AccountClient::SetTitleId(build::kTitleId);
  if (!Device::HasInternet()) {
    Log::Message("Error. Check internet connection!");
    SetShown(LoadingPanel, false);
    return;
  }
  if (Network::IsConnected()) {
    Log::Message("Already Connected");
    return;
  }
  SetShown(LoadingPanel, true);
  AccountClient::LoginWithDeviceId(ReturnMobileID(), true, Call(this, &TessaryLogin::LoginSucceeded),
                                   Call(this, &TessaryLogin::LoginFailed));
  if (StoredSettings::HasKey("Username")) {
    const std::string name = StoredSettings::GetString("Username");
    ShowName(name);
    Network::SetNickName(name);
    ShowAccountButtons(true);
  } else {
    AskForName();
    ShowAccountButtons(false);
  }
  // Takes the loading panel away after five seconds even if neither login answer has come by then.
  StartRoutine(HideLoadingAfter(5.f));
}

Routine TessaryLogin::HideLoadingAfter(float seconds) {
  co_await Seconds{seconds};
  SetShown(LoadingPanel, false);
}

void TessaryLogin::LoginSucceeded(const backend_client::LoginResult&) {
  Log::Message("Login Successful");
  GetAccountInfo();
  SetShown(LoadingPanel, false);
  // ShowAccountInfo hides these buttons again if the account turns out to have no name.
  ShowAccountButtons(true);
}

void TessaryLogin::LoginFailed(const AccountError& e) {
  if (PemainID) PemainID->text = StoredSettings::GetString("UserID");
  Log::Message(e.GenerateErrorReport());
  SetShown(LoadingPanel, false);
  SetShown(NoInternetPannel, true);
}

void TessaryLogin::GetAccountInfo() {
  AccountClient::GetAccountInfo(
      [show = Call(this, &TessaryLogin::ShowAccountInfo)](const backend_client::AccountInfo& info) {
        // Stored even when the menu has gone by the time the answer comes.
        StoredSettings::SetString("UserID", info.playerId);
        StoredSettings::SetString("Username", info.displayName.value_or(""));
        show(info);
      },
      [](const AccountError& e) { Log::Error(e.GenerateErrorReport()); });
}

void TessaryLogin::ShowAccountInfo(const backend_client::AccountInfo& info) {
  // A missing name and an empty one both become "", so both count as nameless below.
  const std::string name = info.displayName.value_or("");
  if (PemainID) PemainID->text = info.playerId;
  ShowName(name);
  if (name.empty()) {
    AskForName();
    ShowAccountButtons(false);
  }
}

void TessaryLogin::AskForName() {
  if (!showNameWhen) {
    SetShown(LoginPanel, true);
    return;
  }
  // VennorLogin and ShowAccountInfo can both ask during one login; the flag keeps that to a single
  // waiting routine.
  if (nameWaiting_) return;
  nameWaiting_ = true;
  StartRoutine(AskForNameWhenClear());
}

Routine TessaryLogin::AskForNameWhenClear() {
  // The null test is repeated on each check because calling an empty std::function throws, and the
  // condition may be cleared during the wait.
  co_await Until{[this] { return !showNameWhen || showNameWhen(); }};
  nameWaiting_ = false;
  SetShown(LoginPanel, true);
}

void TessaryLogin::RegisterDisplayName() {
  const std::string typed = NameInputField ? NameInputField->text : std::string();
  // "Budi" (4 units) is turned away here without a service call; a missing input field reads as ""
  // and ends the same way.
  if (Utf16Length(typed) < 5) {
    SetShown(ToShort, true);
    return;
  }
  AccountClient::UpdateDisplayName(
      typed,
      [shown = Call(this, &TessaryLogin::DisplayNameStored)](const std::string& stored) {
        // What the service returned is kept, not what was typed.
        StoredSettings::SetString("Username", stored);
        Network::SetNickName(stored);
        shown(stored);
      },
      [refused = Call(this, &TessaryLogin::DisplayNameRefused)](const AccountError& e) {
        Log::Message(e.message);
        refused(e);
      });
}

void TessaryLogin::DisplayNameStored(const std::string& stored) {
  // The name box closes first: the confirmation stands alone rather than over the box.
  SetShown(LoginPanel, false);
  SetShown(Sukses, true);
  ShowName(stored);
  ShowAccountButtons(true);
}

void TessaryLogin::DisplayNameRefused(const AccountError& e) {
  // Filled in before the panel is shown, so it never appears with the previous wording.
  ShowServiceMessage(Warning.get(), e.message);
  SetShown(Warning, true);
}

void TessaryLogin::TombolUsername() {
  if (Device::HasInternet()) SetShown(LoginPanel, true);
  else SetShown(NoInternetPannel, true);
}

void TessaryLogin::TombolMultiplayer() {
  if (!Device::HasInternet()) {
    SetShown(NoInternetPannel, true);
    return;
  }
  if (Network::IsConnected()) {
    Log::Message("Already Connected");
  } else {
    // The nickname is set before connecting, so the connection starts out with it.
    Network::SetNickName(StoredSettings::GetString("Username"));
    Network::ConnectUsingSettings();
    Log::Message("Connected to master");
  }
  if (menuManager) menuManager->TombolPlayMultiplayer();
}

void TessaryLogin::DeleteAccount() {
  AccountClient::UnlinkDeviceId(
      ReturnMobileID(), [] { Log::Message("Android device ID unlinked successfully."); },
      [](const AccountError& e) { Log::Error("Error unlinking Android device ID: " + e.GenerateErrorReport()); });
  AccountClient::UpdatePlayerStatistics(
      {},
      [] {
        Log::Message("Player statistics deleted successfully.");
        ForgetCredentials();  // also when the menu has gone meanwhile
        App::Quit();
      },
      [](const AccountError& e) { Log::Error("Error deleting player statistics: " + e.GenerateErrorReport()); });
  StoredSettings::DeleteAll();
}

void TessaryLogin::Logout() { ForgetCredentials(); }

// Static, so DeleteAccount's answer can call it without a live component.
void TessaryLogin::ForgetCredentials() {
  AccountClient::ForgetAllCredentials();
  Log::Message("User logged out.");
}

}  // namespace pelangi
