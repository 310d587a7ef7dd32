// The chat of play, on every student: a line typed by a player shows in everybody's chat history
// and notification line, and for five seconds in a bubble over that player's student; a student
// arriving in the room tells the others with a new-student notice. Both calls are buffered, so
// someone who joins later reads the room's earlier lines in order.
//
// Lines go out through the profanity filter. What is shown is the sender as the room service
// names it (the nickname of the call's sender, not a name the call claims), with both name and
// line escaped so neither can open a colour tag or break the history's lines.
#pragma once
#include <string>

#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/profanity.h"

namespace pelangi {

class Communicator : public NetworkBehaviourCallbacks {
 public:
  Ref<NetworkView> networkView;  // the student's, taken on creation
  Ref<GameObject> onlineManager;  // the object tagged "GameController"
  Ref<ProfanityFilter> censor;
  Ref<InputField> chatInputField;
  Ref<Text> chatNotification;
  Ref<Text> chatList;
  Ref<Text> namePlayer;  // the name over this student
  Ref<Text> chatPlayer;  // the bubble over this student

  static constexpr float kBubbleSeconds = 5.f;

  void KirimChat();
  void TombolKeyboard();

  void RPC_ChatPlayer(std::string message, std::string playername, const NetworkMessageInfo& info);
  void RPC_NewPlayer(std::string pse, const NetworkMessageInfo& info);
  static void RegisterRemoteCalls();

  void OnCreate() override;
  void OnStart() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;
  void OnJoinedRoom() override;

  // The shown name of a call's sender: the service's nickname, else what the call says.
  static std::string SenderName(const NetworkMessageInfo& info, const std::string& claimed);

 private:
  bool Mine() const { return networkView && networkView->IsMine(); }
  void AnnounceArrival();
  Routine ClearBubble(float seconds);
  bool active_ = false;     // online, in play, with the shared widgets found
  bool announced_ = false;  // this student's new-student notice went out
  Subscription keyboardListener_;  // ends with the component
};

// The chat history's line formats.
std::string ChatHistoryLine(const std::string& name, const std::string& message);
std::string ChatNotificationLine(const std::string& name, const std::string& message);
std::string NewStudentLine(const std::string& name);

}  // namespace pelangi
