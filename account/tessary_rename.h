// The rename panel: checks that the account has a name (the lobby button appears only then)
// and saves a new one; the service alone judges the name.
#pragma once
#include "platform/engine.h"

namespace pelangi {

namespace backend_client {
struct AccountError;
struct AccountInfo;
}  // namespace backend_client

class TessaryRename : public Behaviour {
 public:
  Ref<GameObject> ButtonLobby;
  Ref<GameObject> Warning;
  Ref<GameObject> Sukses;
  Ref<InputField> DisplayNameInputField;

  void OnStart() override;
  void RegisterDisplayName();

 private:
  // Answers of the account service; skipped when this component has gone meanwhile.
  void ShowLobbyButton(const backend_client::AccountInfo& info);
  void DisplayNameStored();
  void DisplayNameRefused(const backend_client::AccountError& error);
};

}  // namespace pelangi
