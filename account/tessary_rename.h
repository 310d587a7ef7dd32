// The rename panel: checks that the account has a name (the lobby button appears only then)
// and saves a new one; the service alone judges the name.
#pragma once
#include "platform/engine.h"

namespace pelangi {

class TessaryRename : public Behaviour {
 public:
  Ref<GameObject> ButtonLobby;
  Ref<GameObject> Warning;
  Ref<GameObject> Sukses;
  Ref<InputField> DisplayNameInputField;

  void OnStart() override;
  void RegisterDisplayName();
};

}  // namespace pelangi
