#include "account/tessary_rename.h"

#include "account/tessary_login.h"
#include "platform/backend.h"
#include "platform/multiplayer.h"

namespace pelangi {

using backend_client::AccountClient;
using backend_client::AccountError;

void TessaryRename::OnStart() {
  Network::SetNickName(StoredSettings::GetString("Username"));
  Ref<TessaryRename> self = this;
  AccountClient::GetAccountInfo(
      [self](const backend_client::AccountInfo& info) {
        if (self && self->ButtonLobby) self->ButtonLobby->SetActive(info.displayName.has_value());
      },
      [](const AccountError& e) { Log::Error(e.message); });
}

void TessaryRename::RegisterDisplayName() {
  Ref<TessaryRename> self = this;
  AccountClient::UpdateDisplayName(
      DisplayNameInputField ? DisplayNameInputField->text : std::string(),
      [self](const std::string& stored) {
        StoredSettings::SetString("Username", stored);
        Network::SetNickName(stored);
        if (!self) return;
        if (self->Sukses) self->Sukses->SetActive(true);
        if (self->ButtonLobby) self->ButtonLobby->SetActive(true);
      },
      [self](const AccountError& e) {
        Log::Message(e.message);
        if (!self) return;
        ShowServiceMessage(self->Warning.get(), e.message);
        if (self->Warning) self->Warning->SetActive(true);
      });
}

}  // namespace pelangi
