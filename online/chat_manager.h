// The room screen's chat: lines go to the room's master client, which sends them on to everyone
// (not buffered); a smiley picker; Enter focuses the input, and sends what it holds.
//
// The master relays under the sender's own name as the room service reports it, and a line is
// shown only when the master sent it on, so no client can speak for another or for the master.
#pragma once
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/profanity.h"

namespace pelangi {

class CharacterManager;

class ChatManager : public NetworkBehaviourCallbacks {
 public:
  Ref<ProfanityFilter> censor;    // own object, on creation
  Ref<NetworkView> networkView;   // own object, on creation (a view placed with the scene)
  Ref<ScrollRect> myScrollRect;
  Ref<InputField> TextSend;
  Ref<Text> TextChat;
  Ref<Text> TextPlayer;
  Ref<GameObject> FrameSmiley;
  std::vector<std::string> ShortcutSmileys;
  bool isSelect = false;
  Ref<GameObject> Player;  // a student whose bubble shows the last line
  Ref<CharacterManager> characterManager;

  static constexpr float kBubbleSeconds = 3.f;

  void sendChatOfMaster(const std::string& msg);
  void sendChatOfMasterViaBtn();
  void ShowSmileys();
  void AddSmiley(int idSmiley);
  void SelectInputByClick();
  void SendMsgConnection(const std::string& pse);

  // Remote calls.
  void sendChatMaster(bool master, std::string msg, std::string pse, const NetworkMessageInfo& info);
  void SendMsg(bool master, std::string msg, std::string pse, const NetworkMessageInfo& info);
  void SendMsgConnectionMaster(std::string pse, const NetworkMessageInfo& info);
  void SendMsgConnectionAll(std::string pse, const NetworkMessageInfo& info);
  static void RegisterRemoteCalls();

  void OnCreate() override;
  void OnFrame() override;
  void OnJoinedRoom() override;  // tells the room a new driver is here

 private:
  std::string Filter(const std::string& text) const;
};

std::string RoomChatLine(const std::string& name, const std::string& message);
std::string NewDriverLine(const std::string& name);

}  // namespace pelangi
