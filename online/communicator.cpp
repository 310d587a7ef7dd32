/*
 * Sends the local player's typed lines and arrival notice to the room, and shows those of others.
 * A copy of this component sits on each student, so input is acted on only where Mine() holds,
 * while the remote calls run on the sender's student in each client. OnCreate finds the shared
 * widgets through the "GameController" object and sets active_; outside online play it stays false
 * and nothing is sent. Enter and the touch keyboard both end in KirimChat, whose line comes back
 * to the sender too through RPC_ChatPlayer.
 */
#include "online/communicator.h"

#include "online/chat_limits.h"
#include "online/online_manager.h"
#include "online/rich_text.h"
#include "shell/feedback_sounds.h"
#include "shell/settings_keys.h"

namespace pelangi {

std::string ChatHistoryLine(const std::string& name, const std::string& message) {
  return "<color=#F54A94>" + EscapeRichText(name) + " : </color><color=#ffffff>" +
         EscapeRichText(message) + "</color>\n";
}

// No newline at the end: this text replaces the notification, while the history line is appended
// to others.
std::string ChatNotificationLine(const std::string& name, const std::string& message) {
  return "<color=#F54A94>" + EscapeRichText(name) + " : </color>" + EscapeRichText(message);
}

std::string NewStudentLine(const std::string& name) {
  return "<color=#F54A94>New Studen:</color>" + EscapeRichText(name);
}

// The call's sender is preferred, then the owner of the view it came through; the claimed name is
// used only when neither is known. The result is cut to 32 code points in each case.
std::string Communicator::SenderName(const NetworkMessageInfo& info, const std::string& claimed) {
  std::string name = claimed;
  if (info.Sender)
    name = info.Sender->DisplayName();
  else if (info.view)
    if (NetworkPlayer* owner = info.view->Owner()) name = owner->DisplayName();
  return ClampChatText(name, kMaxChatNameCharacters);
}

void Communicator::RegisterRemoteCalls() {
  NetworkRpc::Register("RPC_ChatPlayer", &Communicator::RPC_ChatPlayer);
  NetworkRpc::Register("RPC_NewPlayer", &Communicator::RPC_NewPlayer);
}

void Communicator::OnCreate() {
  RegisterRemoteCalls();
  networkView = GetComponent<NetworkView>();
  if (StoredSettings::GetString(keys::kGameType) != keys::kOnline ||
      SceneManager::ActiveSceneName() == "Menu")
    return;
  GameObject* controller = GameObject::FindWithTag("GameController");
  // Leaving early keeps active_ false, which stops KirimChat and AnnounceArrival; namePlayer is
  // still filled in by OnStart.
  if (!controller) return;
  onlineManager = controller;
  censor = controller->GetComponent<ProfanityFilter>();
  if (auto* manager = controller->GetComponent<OnlineManager>()) {
    chatInputField = manager->chatInputField;
    chatNotification = manager->chatNotification;
    chatList = manager->chatList;
  }
  active_ = true;
}

void Communicator::OnStart() {
  if (namePlayer && networkView)
    if (NetworkPlayer* owner = networkView->Owner()) namePlayer->text = EscapeRichText(owner->DisplayName());
  // The student is made while the room is being joined, after that notice went round: tell the
  // others from here, once.
  if (Network::InRoom()) AnnounceArrival();
}

void Communicator::OnJoinedRoom() { AnnounceArrival(); }

void Communicator::AnnounceArrival() {
  // Called from both OnStart and OnJoinedRoom, whichever finds the student ready first; announced_
  // makes the second call do nothing. Since the call is buffered, a repeat would also be replayed
  // to later joiners.
  if (!active_ || announced_ || !Mine()) return;
  announced_ = true;
  networkView->RPC("RPC_NewPlayer", RpcTarget::OthersBuffered, Network::NickName());
}

void Communicator::OnEnable() {
  // Keeps a second enable from subscribing twice. The callback captures this, so OnDisable has to
  // end the subscription.
  if (keyboardListener_) return;
  keyboardListener_ = TouchKeyboard::SubscribeStatus([this](TouchKeyboardStatus) {
    if (Mine()) KirimChat();
  });
}

void Communicator::OnDisable() { keyboardListener_.Reset(); }

void Communicator::OnFrame() {
  if (active_ && Mine() && Input::GetKeyDown(Key::Return)) KirimChat();
}

void Communicator::KirimChat() {
  if (!active_ || !networkView || !chatInputField) return;
  const std::string raw = ClampChatText(chatInputField->text);
  const std::string line = censor ? censor->CensorText(raw) : ProfanityFilter::Censor(raw);
  if (line.empty()) return;
  networkView->RPC("RPC_ChatPlayer", RpcTarget::AllBuffered, line, Network::NickName());
  // Emptying the field also prevents a double send: if Enter and a keyboard status both arrive for
  // one line, the second KirimChat finds no text and returns.
  chatInputField->text.clear();
}

void Communicator::TombolKeyboard() { TouchKeyboard::Open(""); }

void Communicator::RPC_ChatPlayer(std::string message, std::string playername,
                                  const NetworkMessageInfo& info) {
  // Cut and filtered again here: a line from a client that skipped its own limits reads the same.
  const std::string line = ProfanityFilter::Censor(ClampChatText(message));
  const std::string name = SenderName(info, playername);
  if (chatPlayer) chatPlayer->text = EscapeRichText(line);
  if (chatList) AppendChatLine(chatList->text, ChatHistoryLine(name, line));
  if (chatNotification) chatNotification->text = ChatNotificationLine(name, line);
  StartRoutine(ClearBubble(kBubbleSeconds));
  NetworkPlayer* me = Network::LocalPlayer();
  // Compares actor numbers rather than names, so another player with the same nickname is still
  // heard.
  if (!me || info.senderActor != me->actorNumber()) FeedbackSounds::Play(FeedbackSounds::Cue::ChatLine);
}

Routine Communicator::ClearBubble(float seconds) {
  co_await Seconds{seconds};
  if (chatPlayer) chatPlayer->text.clear();
}

void Communicator::RPC_NewPlayer(std::string pse, const NetworkMessageInfo& info) {
  if (chatNotification) chatNotification->text = NewStudentLine(SenderName(info, pse));
}

}  // namespace pelangi
