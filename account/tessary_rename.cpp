/*
 * Decides from the account service's answers whether the lobby button shows, and sends new names
 * to the service. A name it accepts goes to the "Username" setting and the multiplayer nickname,
 * then to the panel; a refusal changes neither and shows the service's message.
 */
#include "account/tessary_rename.h"

#include "account/tessary_login.h"
#include "platform/backend.h"
#include "platform/multiplayer.h"

namespace pelangi {

using backend_client::AccountClient;
using backend_client::AccountError;

void TessaryRename::OnStart() {
  Network::SetNickName(StoredSettings::GetString("Username"));
  // If this request fails, the error is logged and the lobby button stays as it was.
  AccountClient::GetAccountInfo(Call(this, &TessaryRename::ShowLobbyButton),
                                [](const AccountError& e) { Log::Error(e.message); });
}

void TessaryRename::ShowLobbyButton(const backend_client::AccountInfo& info) {
  if (ButtonLobby) ButtonLobby->SetActive(info.displayName.has_value());
}

void TessaryRename::RegisterDisplayName() {
  // No length check here, and a missing input field sends an empty name.
  AccountClient::UpdateDisplayName(
      DisplayNameInputField ? DisplayNameInputField->text : std::string(),
      [shown = Call(this, &TessaryRename::DisplayNameStored)](const std::string& stored) {
        StoredSettings::SetString("Username", stored);
        Network::SetNickName(stored);
        shown();
      },
      [refused = Call(this, &TessaryRename::DisplayNameRefused)](const AccountError& e) {
        Log::Message(e.message);
        refused(e);
      });
}

void TessaryRename::DisplayNameStored() {
  if (Sukses) Sukses->SetActive(true);
  // An accepted name settles the question OnStart asked, so the button appears without reading the
  // account again.
  if (ButtonLobby) ButtonLobby->SetActive(true);
}

void TessaryRename::DisplayNameRefused(const AccountError& e) {
  ShowServiceMessage(Warning.get(), e.message);
  if (Warning) Warning->SetActive(true);
}

}  // namespace pelangi
