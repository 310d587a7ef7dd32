/*
 * Carries a line of room chat through the master client and shows it on the clients. Enter or the
 * send button filters the text and calls sendChatMaster on the master; there it is given its
 * sender's name, filtered again and sent to all as SendMsg, which fills the history, the last-line
 * text and the bubble of this client's own student. A join notice takes the same two hops, through
 * SendMsgConnectionMaster and SendMsgConnectionAll. OnCreate has to find the network view first;
 * without one the sending methods do nothing.
 */
#include "online/chat_manager.h"

#include "character/character_manager.h"
#include "online/chat_limits.h"
#include "online/rich_text.h"
#include "shell/feedback_sounds.h"

namespace pelangi {
namespace {

bool FromMaster(const NetworkMessageInfo& info) {
  return info.Sender && info.Sender->isMasterClient();
}

// The text is taken by value, so the waiting routine holds its own reference, and it is tested
// after the wait because the bubble may be gone by then.
Routine ClearBubbleAfter(Ref<Text> bubble, float seconds) {
  co_await Seconds{seconds};
  if (bubble) bubble->text.clear();
}

}  // namespace

std::string RoomChatLine(const std::string& name, const std::string& message) {
  return "<color=#FD5700>" + EscapeRichText(name) + " : </color><color=#000000>" +
         EscapeRichText(message) + "</color>\n";
}

std::string NewDriverLine(const std::string& name) {
  return "<color=#00FF00>New Driver:</color><color=#000000>" + EscapeRichText(name) + "</color>\n";
}

// These strings must match the ones passed to RPC below; renaming a call means changing both
// places.
void ChatManager::RegisterRemoteCalls() {
  NetworkRpc::Register("sendChatMaster", &ChatManager::sendChatMaster);
  NetworkRpc::Register("SendMsg", &ChatManager::SendMsg);
  NetworkRpc::Register("SendMsgConnectionMaster", &ChatManager::SendMsgConnectionMaster);
  NetworkRpc::Register("SendMsgConnectionAll", &ChatManager::SendMsgConnectionAll);
}

void ChatManager::OnCreate() {
  RegisterRemoteCalls();
  networkView = GetComponent<NetworkView>();
  censor = GetComponent<ProfanityFilter>();
}

std::string ChatManager::Filter(const std::string& text) const {
  const std::string line = ClampChatText(text);
  return censor ? censor->CensorText(line) : ProfanityFilter::Censor(line);
}

void ChatManager::OnFrame() {
  // A field the player cannot see takes no keys (the room screen may type elsewhere).
  if (!TextSend || !TextSend->gameObject()->activeInHierarchy()) return;
  // Typing somewhere else (the chat of play, a dialog): that field has the keys.
  if (GameObject* typing = EventSystem::currentSelectedGameObject())
    if (typing != TextSend->gameObject() && typing->GetComponent<InputField>()) return;
  const bool enter = Input::GetKeyDown(Key::Return);
  const bool focused = TextSend->isFocused();
  if (enter && !focused) {
    TextSend->ActivateInputField();
    isSelect = true;
  } else if (enter && focused && !TextSend->text.empty()) {
    isSelect = false;
    const std::string filtered = Filter(TextSend->text);
    TextSend->DeactivateInputField();
    sendChatOfMaster(filtered);
    // Cleared here as well, because sendChatOfMaster returns before its own clear when the line is
    // empty or there is no view; text left in an unfocused field would be focused again by the
    // last branch on the next frame.
    TextSend->text.clear();
  } else if (enter && focused) {
    isSelect = false;
    TextSend->DeactivateInputField();
    TextSend->text.clear();
  } else if (!enter && !focused && !TextSend->text.empty()) {
    // Text without focus comes, for example, from AddSmiley: the field takes the focus on the next
    // frame, so the following Enter sends the line instead of only activating the field.
    TextSend->ActivateInputField();
    isSelect = true;
  }
}

void ChatManager::OnJoinedRoom() { SendMsgConnection(Network::NickName()); }

void ChatManager::SelectInputByClick() {
  if (!isSelect) isSelect = true;
}

void ChatManager::sendChatOfMaster(const std::string& msg) {
  if (msg.empty() || !networkView) return;
  networkView->RPC("sendChatMaster", RpcTarget::MasterClient, Network::IsMasterClient(),
                   ClampChatText(msg), Network::NickName());
  if (TextSend) TextSend->text.clear();
}

void ChatManager::sendChatOfMasterViaBtn() {
  if (TextSend) sendChatOfMaster(Filter(TextSend->text));
}

// Runs on the master. The unnamed flag is not read: the rank passed on is worked out from
// info.Sender.
void ChatManager::sendChatMaster(bool, std::string msg, std::string pse,
                                 const NetworkMessageInfo& info) {
  // A client that is not, or is no longer, the master when the call arrives drops it rather than
  // relaying it.
  if (!Network::IsMasterClient() || !networkView) return;
  // Relayed under the name and rank the service gives the sender.
  const bool master = FromMaster(info);
  const std::string who = ClampChatText(info.Sender ? info.Sender->DisplayName() : pse, kMaxChatNameCharacters);
  networkView->RPC("SendMsg", RpcTarget::All, master, Filter(msg), who);
}

void ChatManager::SendMsg(bool, std::string msg, std::string pse, const NetworkMessageInfo& info) {
  if (!FromMaster(info)) return;  // only the master's relay is shown
  msg = ClampChatText(msg);
  const std::string line = RoomChatLine(ClampChatText(pse, kMaxChatNameCharacters), msg);
  if (TextChat) AppendChatLine(TextChat->text, line);
  if (TextPlayer) TextPlayer->text = line;
  if (!Player) Player = GameObject::FindWithTag("Player");  // this client's own student
  characterManager = Player ? Player->GetComponent<CharacterManager>() : nullptr;
  if (CharacterManager* cm = characterManager.get()) {
    NetworkView* view = cm->photonView.get();
    if (view && view->IsMine() && cm->chatPlayer) {
      cm->chatPlayer->text = EscapeRichText(msg);
      // Ends the clear timer of the line before, along with any other routine running on the
      // student's manager. Without this, a line at 0 s followed by one at 2 s would be blanked at
      // 3 s instead of 5 s.
      cm->StopAllRoutines();
      cm->StartRoutine(ClearBubbleAfter(cm->chatPlayer, kBubbleSeconds));
    }
  }
  if (myScrollRect) myScrollRect->SetVerticalNormalizedPosition(0.f);
  if (pse != Network::NickName()) FeedbackSounds::Play(FeedbackSounds::Cue::ChatLine);
}

void ChatManager::ShowSmileys() {
  if (FrameSmiley) FrameSmiley->SetActive(!FrameSmiley->activeSelf());
}

void ChatManager::AddSmiley(int idSmiley) {
  // An index outside the list adds nothing, yet the picker still closes.
  if (idSmiley >= 0 && idSmiley < int(ShortcutSmileys.size()) && TextSend)
    TextSend->text += " " + ShortcutSmileys[size_t(idSmiley)];
  if (FrameSmiley) FrameSmiley->SetActive(false);
}

// The argument is ignored; the name sent is this client's current nickname.
void ChatManager::SendMsgConnection(const std::string&) {
  if (networkView)
    networkView->RPC("SendMsgConnectionMaster", RpcTarget::MasterClient, Network::NickName());
}

void ChatManager::SendMsgConnectionMaster(std::string pse, const NetworkMessageInfo& info) {
  if (!Network::IsMasterClient() || !networkView) return;
  networkView->RPC("SendMsgConnectionAll", RpcTarget::All,
                   ClampChatText(info.Sender ? info.Sender->DisplayName() : pse, kMaxChatNameCharacters));
}

void ChatManager::SendMsgConnectionAll(std::string pse, const NetworkMessageInfo& info) {
  if (!FromMaster(info)) return;
  if (TextChat) AppendChatLine(TextChat->text, NewDriverLine(ClampChatText(pse, kMaxChatNameCharacters)));
}

}  // namespace pelangi
