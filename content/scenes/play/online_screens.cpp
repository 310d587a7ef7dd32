/*
 * Builds the widgets of online play in code and hands them to the components that run them.
 * BuildOnlineManager comes first: it puts OnlineManager, LobbyManager and RoomManager on one
 * object and returns the first of them. BuildOnlineScreens then takes the other two from that
 * object, and its helpers create the lobby, room panel, dialogs and play chat, storing pointers in
 * the managers' fields. From there control runs the other way: a button's handler calls a manager
 * method, and the managers reach the panels through those stored fields. Order matters between two
 * helpers, because BuildRoomPanel copies the lobby panel that BuildLobby has stored.
 */
#include "content/scenes/play/online_screens.h"

#include <cmath>
#include <string>

#include "camera_hud/button_manager.h"
#include "camera_hud/camera_controller.h"
#include "content/assets/textures.h"
#include "content/scenes/play/play_scene.h"
#include "content/scenes/play/reconnecting_line_hud.h"
#include "content/templates/online_characters.h"
#include "content/templates/ui_helpers.h"
#include "online/chat_limits.h"
#include "online/chat_manager.h"
#include "online/communicator.h"
#include "online/lobby_manager.h"
#include "online/online_manager.h"
#include "online/room_manager.h"
#include "platform/engine.h"
#include "platform/profanity.h"
#include "shell/sound_manager.h"

namespace pelangi::content {
namespace {

// Fills the screen behind a Modal card; at 55% black the lobby or town still shows through.
const Color kShade(0.f, 0.f, 0.f, 0.55f);
const Color kPanelTint(1.f, 1.f, 1.f, 0.96f);
const Color kMuted(0.38f, 0.4f, 0.48f, 1.f);
const Color kAlert(0.86f, 0.18f, 0.2f, 1.f);

// Turns a member function into a button handler that plays the click and then calls op on target.
// The closure keeps a Ref instead of the raw pointer, and tests it at the time of the press, so a
// press with no target left makes the sound and does nothing else.
template <class T>
std::function<void()> Clicks(T* target, void (T::*op)()) {
  Ref<T> ref = target;
  return [ref, op] {
    SoundManager::playClick();
    if (ref) (ref.get()->*op)();
  };
}

Image* Box(const std::string& name, Transform* parent, glm::vec2 anchor, glm::vec2 pos,
           glm::vec2 size, const Color& color = kPanelTint) {
  // The sprite may be missing: the box is then a plain rectangle in its colour, and the sliced
  // type, which needs a sprite with borders, is not set.
  Image* box = Widgets::CreateImage(name, parent, color, Resources::Load<Sprite>("UI/Panel"));
  if (box->sprite) box->type = ImageType::Sliced;
  Place(RT(box), anchor, pos, size);
  return box;
}

Text* Label(const std::string& name, Transform* parent, const std::string& words, int size,
            glm::vec2 anchor, glm::vec2 pos, glm::vec2 box, const Color& color = kInk,
            TextAnchor align = TextAnchor::MiddleLeft, bool bold = false) {
  Text* t = Widgets::CreateText(name, parent, words, size, align, color);
  if (bold) t->fontStyle = FontStyle::Bold;
  // Words take no touches, so a label lying over a button or a scroll view does not block what is
  // under it.
  t->raycastTarget = false;
  Place(RT(t), anchor, pos, box);
  return t;
}

// A dialog's text field: a rounded, lightly tinted well, so it reads as a field on the white card.
InputField* Field(const std::string& name, Transform* parent, const std::string& hint,
                  glm::vec2 pos, glm::vec2 size) {
  InputField* f = Widgets::CreateInputField(name, parent, hint, 30);
  Place(RT(f), {0.5f, 0.5f}, pos, size);
  // The restyling applies when the input field carries an Image on its own object; otherwise the
  // field keeps the look CreateInputField gave it.
  if (auto* well = f->GetComponent<Image>()) {
    well->sprite = Resources::Load<Sprite>("UI/Panel");
    if (well->sprite) well->type = ImageType::Sliced;
    well->color = Color(0.9f, 0.93f, 0.98f, 1.f);
  }
  return f;
}

// A dimmed full-screen modal with a centred card; returns the card.
GameObject* Modal(const std::string& name, Transform* parent, glm::vec2 size, GameObject*& panel) {
  // Two objects come out of this: panel, the full-screen shade, is what the managers switch on and
  // off, and the returned card is the parent for the contents. Hiding the shade hides the card
  // with it, so callers must store panel, not the card, as the thing to open.
  panel = FullPanel(name, parent, kShade);
  Image* card = Box(name + "Card", panel->transform(), {0.5f, 0.5f}, {0, 0}, size);
  panel->SetActive(false);
  return card->gameObject();
}

// One room of the lobby's list.
Template RoomRowTemplate() {
  // The lambda builds a whole row onto the root it is given, so the button handlers and the
  // entry's fields refer to that row's own RoomListEntry and not to one shared between rows.
  return Template{"RoomListEntry", [](GameObject& root) {
                    root.AddComponent<RectTransform>();
                    auto* img = root.AddComponent<Image>();
                    img->color = Color(0.95f, 0.97f, 1.f, 1.f);
                    img->sprite = Resources::Load<Sprite>("UI/Panel");
                    if (img->sprite) img->type = ImageType::Sliced;
                    auto* element = root.AddComponent<LayoutElement>();
                    // The height the row asks of the list's vertical layout. With BuildLobby's
                    // spacing of 10 and padding of 8, four rows ask for 4 * 78 + 3 * 10 + 16 = 358
                    // of the 396 pixel view; a fifth makes it 446, and the list has to scroll.
                    element->preferredHeight = 78.f;
                    auto* entry = root.AddComponent<RoomListEntry>();
                    Transform* t = root.transform();
                    entry->RoomNameText = Label("RoomNameText", t, "", 30, {0.f, 0.5f}, {24, 0},
                                                {360, 60}, kInk, TextAnchor::MiddleLeft, true);
                    entry->RoomPlayersText = Label("RoomPlayersText", t, "", 28, {1.f, 0.5f},
                                                   {-250, 0}, {140, 60}, kMuted,
                                                   TextAnchor::MiddleRight);
                    Button* join = MakeButton("TombolJointRoom", t, "JOIN", {1.f, 0.5f},
                                              {-16, 0}, {170, 58}, kGrass,
                                              Clicks(entry, &RoomListEntry::TombolJointRoom), 26);
                    // Has the same anchor, offset and size as the JOIN button, so the two cover
                    // each other and one of them must be inactive at a time.
                    Button* unlock = MakeButton(
                        "TombolJointRoomPassword", t, "PASSWORD", {1.f, 0.5f}, {-16, 0},
                        {170, 58}, kSun, Clicks(entry, &RoomListEntry::TombolJointRoomPassword), 24);
                    Image* lock = Widgets::CreateImage("LockIcon", t, kInk,
                                                       Resources::Load<Sprite>("UI/Icons/Lock"));
                    lock->raycastTarget = false;
                    // Sits left of the buttons, which reach 16 + 170 = 186 in from the right edge,
                    // and right of the player count, which starts at 250: the icon takes 200 to
                    // 240.
                    Place(RT(lock), {1.f, 0.5f}, {-200, 0}, {40, 40});
                    entry->JoinRoomButton = join->gameObject();
                    entry->JoinRoomPasswordButton = unlock->gameObject();
                    entry->LockIcon = lock->gameObject();
                    // A new row starts in the state of an open room, with JOIN showing. The entry
                    // holds all three objects, so a locked room is shown by switching JOIN off and
                    // the other two on.
                    unlock->gameObject()->SetActive(false);
                    lock->gameObject()->SetActive(false);
                  }};
}

// A row of the players tab: a name with no button. BuildRoomPanel gives this template to
// RoomManager as PlayerListEntryPrefab.
Template PlayerRowTemplate() {
  return Template{"PlayerListEntry", [](GameObject& root) {
                    root.AddComponent<RectTransform>();
                    auto* element = root.AddComponent<LayoutElement>();
                    element->preferredHeight = 40.f;
                    auto* entry = root.AddComponent<PlayerListEntry>();
                    entry->playerNameText = Label("PlayerName", root.transform(), "", 26,
                                                  {0.f, 0.5f}, {12, 0}, {300, 38});
                  }};
}

// Fills in online->lobbyPanel and the lobby's RoomList and RoomListPrefab. It has to run before
// BuildRoomPanel, which copies lobbyPanel into the RoomManager.
void BuildLobby(Transform* canvas, OnlineManager* online, LobbyManager* lobby) {
  Image* bg = Widgets::CreateImage("lobbyPanel", canvas, Color(1.f, 1.f, 1.f, 1.f),
                                   Resources::Load<Sprite>("UI/Gradient/Sky"));
  RT(bg)->SetFullStretch();
  // If the same path also loads as a texture, a sprite made from that texture replaces the one
  // loaded above; if not, the first one stays.
  if (auto tex = Resources::Load<Texture2D>("UI/Gradient/Sky"))
    bg->sprite = Sprite::FromTexture(tex, "Sky");
  Transform* p = bg->transform();
  online->lobbyPanel = bg->gameObject();

  Label("LobbyTitle", p, "Online Rooms", 50, {0.5f, 1.f}, {0, -40}, {700, 64}, kWhite,
        TextAnchor::MiddleCenter, true);
  Label("LobbyHint", p, "Join your school friends' room, or make your own", 24, {0.5f, 1.f},
        {0, -92}, {700, 34}, Color(1.f, 1.f, 1.f, 0.92f), TextAnchor::MiddleCenter);

  // Counters and connection state, top left.
  Image* stats = Box("LobbyStats", p, {0.f, 1.f}, {24, -165}, {210, 150}, Color(1, 1, 1, 0.9f));
  Label("PlayersOnlineLabel", stats->transform(), "Online", 24, {0.f, 1.f}, {14, -10},
        {120, 34}, kMuted);
  Text* players = Label("numberPlayer", stats->transform(), "00", 28, {1.f, 1.f}, {-14, -10},
                        {70, 34}, kInk, TextAnchor::MiddleRight, true);
  Label("RoomsLabel", stats->transform(), "Rooms", 24, {0.f, 1.f}, {14, -50}, {120, 34}, kMuted);
  Text* rooms = Label("JumlahRoom", stats->transform(), "0", 28, {1.f, 1.f}, {-14, -50}, {70, 34},
                      kInk, TextAnchor::MiddleRight, true);
  Text* state = Label("ConnectionStatusText", stats->transform(), "", 18, {0.f, 1.f}, {14, -100},
                      {190, 30}, kMuted);
  // The two counters and the connection text are driven by small components, each given the Text
  // it writes to. NumberPlayerOnline and ConnectionStatus live on the stats box, while RoomNumber
  // is put on the list's content further down.
  auto* count = stats->gameObject()->AddComponent<NumberPlayerOnline>();
  count->numberPlayer = players;
  auto* status = stats->gameObject()->AddComponent<ConnectionStatus>();
  status->ConnectionStatusText = state;

  // The room list.
  Image* listCard = Box("RoomListCard", p, {0.5f, 0.5f}, {0, -15}, {780, 420});
  ScrollRect* scroll = Widgets::CreateScrollView("RoomScroll", listCard->transform());
  Place(RT(scroll), {0.5f, 0.5f}, {0, 0}, {756, 396});
  // The scroll view's own background is made clear so that the card behind it shows.
  if (auto* img = scroll->GetComponent<Image>()) img->color = Color(1, 1, 1, 0);
  // Falls back to the scroll view's own object if it has no content, so RoomList and the
  // RoomNumber component below have an object to live on in either case.
  GameObject* content = scroll->content ? scroll->content->gameObject() : scroll->gameObject();
  content->name = "RoomList";
  if (auto* layout = content->GetComponent<VerticalLayoutGroup>()) {
    layout->spacing = 10.f;
    layout->padding = RectOffset{8, 8, 8, 8};
  }
  auto* roomsCounter = content->AddComponent<RoomNumber>();
  roomsCounter->JumlahRoom = rooms;
  lobby->RoomList = content;
  lobby->RoomListPrefab = RoomRowTemplate();

  // Actions under the list.
  MakeButton("OpenCreateRoomPanel", p, "CREATE ROOM", {0.5f, 0.f}, {-150, 40}, {280, 76}, kSun,
             Clicks(online, &OnlineManager::OpenCreateRoomPanel), 30);
  MakeButton("ButtonRefresh", p, "REFRESH", {0.5f, 0.f}, {150, 40}, {240, 76}, kWhite,
             Clicks(online, &OnlineManager::ButtonRefresh), 28);
  MakeButton("TombolMenuLobby", p, "MENU", {0.f, 0.f}, {24, 40}, {160, 64}, kWhite,
             Clicks(online, &OnlineManager::TombolMenu), 26);

  // The maker's pages, top right.
  struct Link {
    const char* name;
    const char* label;
    // A pointer to the member function to run, called through the Ref in the loop below.
    void (OnlineManager::*op)();
  };
  // One entry makes one button, placed from top to bottom in this order. A new link needs a new
  // entry here and no change to the loop.
  const Link links[] = {{"TombolTiktok", "TikTok", &OnlineManager::TombolTiktok},
                        {"TombolYoutube", "YouTube", &OnlineManager::TombolYoutube},
                        {"TombolInstagram", "Instagram", &OnlineManager::TombolInstagram},
                        {"TombolMore", "More games", &OnlineManager::TombolMore},
                        {"TombolRate", "Rate us", &OnlineManager::TombolRate}};
  float y = -24.f;
  for (const Link& l : links) {
    // The handler copies the Ref and the member pointer and does not capture l: links is a local
    // array that is gone when BuildLobby returns, long before a button is pressed.
    Ref<OnlineManager> ref = online;
    auto op = l.op;
    MakeButton(l.name, p, l.label, {1.f, 1.f}, {-24, y}, {190, 52}, kWhite,
               [ref, op] {
                 if (ref) (ref.get()->*op)();  // the operation plays the click itself
               },
               22);
    // Buttons are 52 tall and step down by 60, which leaves 8 between them: their tops are at -24,
    // -84, -144, -204 and -264, and the last one ends 316 below the top edge.
    y -= 60.f;
  }
}

// Builds the dialog and gives its parts to OnlineManager. The length rules appear here as words on
// labels, not as checks; the name and password are read from the stored fields when CREATE calls
// ButtonCreateRoom.
void BuildCreateRoom(Transform* canvas, OnlineManager* online) {
  GameObject* panel = nullptr;
  GameObject* card = Modal("CreateRoomPanel", canvas, {640, 470}, panel);
  Transform* c = card->transform();
  Label("CreateRoomTitle", c, "Make a room", 40, {0.5f, 1.f}, {0, -24}, {560, 56}, kInk,
        TextAnchor::MiddleCenter, true);
  Label("RoomNameLabel", c, "Room name (6 letters or more)", 24, {0.5f, 0.5f}, {0, 130},
        {520, 38}, kMuted);
  InputField* name = Field("RoomNameInput", c, "e.g. Kelas 7B", {0, 80}, {520, 64});
  name->characterLimit = 24;
  Text* nameWarn = Label("RoomNameWarning", c, "The room name needs at least 6 letters", 22,
                         {0.5f, 0.5f}, {0, 36}, {520, 36}, kAlert);
  Label("PasswordLabel", c, "Password (empty, or exactly 6 characters)", 24, {0.5f, 0.5f},
        {0, 2}, {520, 38}, kMuted);
  InputField* pass = Field("PasswordInput", c, "no password", {0, -48}, {520, 64});
  pass->contentType = ContentType::Password;
  // Wider than the six characters the label asks for, so a seventh still goes in and can be
  // answered with the warning, where a limit of six would drop it without a word.
  pass->characterLimit = 12;
  Text* passWarn = Label("PasswordWarning", c, "A password has exactly 6 characters", 22,
                         {0.5f, 0.5f}, {0, -94}, {520, 36}, kAlert);
  // The warnings are written out in full now and hidden. OnlineManager receives their objects, not
  // their Text components, so showing one is a matter of SetActive.
  nameWarn->gameObject()->SetActive(false);
  passWarn->gameObject()->SetActive(false);
  MakeButton("ButtonCreateRoom", c, "CREATE", {0.5f, 0.f}, {120, 28}, {220, 70}, kGrass,
             Clicks(online, &OnlineManager::ButtonCreateRoom), 28);
  MakeButton("CloseCreateRoomPanel", c, "CANCEL", {0.5f, 0.f}, {-120, 28}, {220, 70}, kWhite,
             Clicks(online, &OnlineManager::CloseCreateRoomPanel), 26);
  // The shade is stored, not the card, so that opening or closing the dialog takes the dimmed
  // background along.
  online->CreateRoomPanel = panel;
  online->RoomNameInput = name;
  online->RoomNameWarning = nameWarn->gameObject();
  online->PasswordInput = pass;
  online->PasswordWarning = passWarn->gameObject();
}

// The counterpart of the create dialog for entering a locked room, owned by LobbyManager: JOIN
// calls ValidatePassword, which finds the typed text in the PasswordInput set below.
void BuildPasswordDialog(Transform* canvas, LobbyManager* lobby) {
  GameObject* panel = nullptr;
  GameObject* card = Modal("PasswordPanel", canvas, {600, 360}, panel);
  Transform* c = card->transform();
  Image* lock = Widgets::CreateImage("PasswordLock", c, kInk, Resources::Load<Sprite>("UI/Icons/Lock"));
  lock->raycastTarget = false;
  Place(RT(lock), {0.5f, 1.f}, {-190, -30}, {44, 44});
  Label("PasswordTitle", c, "This room is locked", 36, {0.5f, 1.f}, {20, -30}, {400, 50}, kInk,
        TextAnchor::MiddleCenter, true);
  InputField* input = Field("PasswordDialogInput", c, "password", {0, 30}, {460, 64});
  input->contentType = ContentType::Password;
  input->characterLimit = 12;
  Text* wrong = Label("PasswordWrong", c, "Wrong password, try again", 24, {0.5f, 0.5f},
                      {0, -20}, {460, 34}, kAlert, TextAnchor::MiddleCenter);
  wrong->gameObject()->SetActive(false);
  Button* ok = MakeButton("ButtonValidation", c, "JOIN", {0.5f, 0.f}, {110, 28}, {200, 70}, kGrass,
                          Clicks(lobby, &LobbyManager::ValidatePassword), 28);
  // CANCEL closes the dialog by itself without calling LobbyManager. The handler holds a Ref to
  // the panel because the local pointer ends with this function, and it tests the Ref in case the
  // panel is gone by then.
  Ref<GameObject> self = panel;
  MakeButton("ClosePasswordPanel", c, "CANCEL", {0.5f, 0.f}, {-110, 28}, {200, 70}, kWhite,
             [self] {
               SoundManager::playClick();
               if (self) self->SetActive(false);
             },
             26);
  lobby->PasswordPanel = panel;
  lobby->PasswordInput = input;
  lobby->PasswordWrong = wrong->gameObject();
  lobby->ButtonValidation = ok->gameObject();
}

// Has one button and no way to cancel: RECONNECT calls TombolJoinLobby, and LobbyManager shows or
// hides the dialog through ReconnectPanel.
void BuildReconnect(Transform* canvas, LobbyManager* lobby) {
  GameObject* panel = nullptr;
  GameObject* card = Modal("ReconnectPanel", canvas, {600, 300}, panel);
  Label("ReconnectText", card->transform(), "The connection to the rooms was lost", 30,
        {0.5f, 0.5f}, {0, 50}, {540, 80}, kInk, TextAnchor::MiddleCenter, true);
  MakeButton("TombolJoinLobby", card->transform(), "RECONNECT", {0.5f, 0.f}, {0, 30}, {260, 72},
             kSun, Clicks(lobby, &LobbyManager::TombolJoinLobby), 28);
  lobby->ReconnectPanel = panel;
}

// The room screen's layout, in reference pixels from the top left. The room panel and the chat
// history under it stand in a column of their own right of the minimap; the notice line and the
// one chat field run along the top between that column and the round buttons on the right, above
// the pop-up panels (which open at y 90). The history stretches down to just above the walking
// stick's ring: 8 lines at 1280x720, 4 at a phone's 2400x1080 (644 reference pixels tall).
constexpr float kColumnX = 256.f, kColumnWidth = 300.f;
// The panel's lower edge is 16 + 210 = 226 from the top, which leaves 114 pixels above kHistoryTop
// for the job card. Making the panel taller eats into that gap.
constexpr float kRoomPanelTop = 16.f, kRoomPanelHeight = 210.f;
// The job card (jobs_hud.cpp) sits between the room panel and the history.
constexpr float kHistoryTop = 340.f, kHistoryBottom = 290.f;  // from the top; from the bottom edge
// Comes to 256 + 300 + 16 = 572, and follows the column if that is moved or widened.
constexpr float kStripLeft = kColumnX + kColumnWidth + 16.f;  // the top strip, from the left
constexpr float kStripRight = 178.f;                          // and from the right edge
// The notice takes 8 to 36 from the top.
constexpr float kNoticeTop = 8.f, kNoticeHeight = 28.f;
// The field takes 42 to 86, so it clears the notice by 6 and ends 4 above the pop-up panels at 90.
// A taller field or a lower start would run under them.
constexpr float kFieldTop = 42.f, kFieldHeight = 44.f, kSendWidth = 110.f;

// Readable on sky, walls and road alike.
void Outlined(Text* t, float width = 1.5f) {
  t->effect = TextEffect::Outline;
  t->effectColor = Color(0.f, 0.f, 0.f, 0.7f);
  // The y part is negative because UI coordinates run upwards, so the offset points right and
  // down.
  t->effectDistance = glm::vec2(width, -width);
}

// A rectangle stretched along the top strip, `top` to `top + height` from the top edge.
void AlongTheStrip(RectTransform* rt, float top, float height, float rightInset) {
  // Anchored to both top corners, so the width follows the screen while the insets stay fixed. The
  // chat field, with top 42, height 44 and rightInset 118, gets offsets (572, -86) and (-296,
  // -42): on a 1280 wide canvas it runs from 572 to 984.
  rt->anchorMin = glm::vec2(0.f, 1.f);
  rt->anchorMax = glm::vec2(1.f, 1.f);
  rt->pivot = glm::vec2(0.f, 1.f);
  rt->SetOffsets({kStripLeft, -(top + height)}, {-(kStripRight + rightInset), -top});
}

}  // namespace

// A chat history that always shows its newest lines; with a group (the play chat's history over
// the world, which has no card behind it) it is also gone while it holds no line.
class ChatHistoryView : public Behaviour {
 public:
  // The text being watched; without it the view counts as empty.
  Ref<Text> lines;
  Ref<CanvasGroup> group;  // optional
  Ref<ScrollRect> scroll;
  void OnLateFrame() override {
    // A missing Text is treated like an empty one, so the group is hidden in both cases.
    const bool empty = !lines || lines->text.empty();
    // Hides by alpha and not by SetActive: in BuildPlayChat this component sits on the same object
    // as the group, and on an inactive object OnLateFrame would no longer run to bring the history
    // back.
    if (group) group->alpha = empty ? 0.f : 1.f;
    // The content grows to a new line in the layout after this step: follow it for a few frames.
    if (lines && lines->text != shown_) {
      // The whole text is compared, not its length or line count, so a history that drops an old
      // line as it gains a new one still counts as changed.
      shown_ = lines->text;
      follow_ = 3;
    }
    // The count is used in the frame of the change too, so a change in frame N scrolls to the
    // bottom (position 0) in frames N, N+1 and N+2. After that the position is left alone, and a
    // reader can scroll back until the text changes again.
    if (follow_ > 0 && scroll) {
      --follow_;
      scroll->SetVerticalNormalizedPosition(0.f);
    }
  }

 private:
  // The text as last seen. It starts empty, so a history with no lines causes no scrolling at the
  // start.
  std::string shown_;
  int follow_ = 0;
};

namespace {

// Builds the panel with its two tabs, chat and players, which share one rectangle: chat starts
// open and the list hidden. ChatManager is added here, on the panel itself, while the RoomManager
// passed in lives on the OnlineManager's object. BuildLobby must have run already.
void BuildRoomPanel(Transform* canvas, OnlineManager* online, RoomManager* room) {
  Image* panel = Box("RoomPanel", canvas, {0.f, 1.f}, {kColumnX, -kRoomPanelTop},
                     {kColumnWidth, kRoomPanelHeight}, Color(1.f, 1.f, 1.f, 0.82f));
  panel->gameObject()->AddComponent<CanvasGroup>();
  Transform* p = panel->transform();
  Text* title = Label("TitleRoom", p, "", 26, {0.f, 1.f}, {14, -8}, {196, 36}, kInk,
                      TextAnchor::MiddleLeft, true);
  Image* who = Widgets::CreateImage("PlayersIcon", p, kInk, Resources::Load<Sprite>("UI/Circle"));
  who->raycastTarget = false;
  Place(RT(who), {1.f, 1.f}, {-64, -16}, {20, 20});
  Text* count = Label("playerNumber", p, "", 26, {1.f, 1.f}, {-12, -8}, {48, 36}, kInk,
                      TextAnchor::MiddleRight, true);
  MakeButton("TombolChat", p, "CHAT", {0.f, 1.f}, {10, -50}, {90, 40}, kWhite,
             Clicks(room, &RoomManager::TombolChat), 20);
  MakeButton("TombolListPlayer", p, "PLAYERS", {0.f, 1.f}, {106, -50}, {104, 40}, kWhite,
             Clicks(room, &RoomManager::TombolListPlayer), 20);
  MakeButton("ButtonLeaveRoom", p, "LEAVE", {1.f, 1.f}, {-10, -50}, {76, 40}, kRose,
             Clicks(online, &OnlineManager::ButtonLeaveRoom), 20);

  // The chat tab: the room's history (arrivals, and lines relayed by the master). There is one
  // place to type, the chat field along the top; this tab's own field, smiley picker and send
  // button are kept (the room chat still relays what other clients send) but not shown.
  constexpr glm::vec2 kBody{kColumnWidth - 20.f, kRoomPanelHeight - 106.f};
  // kBody is 280 by 104. The 106 taken from the panel's height of 210 is 90 for the title and the
  // row of buttons (50 + 40), 8 between them and the tab, and 8 under it. Changing the buttons'
  // height or place means changing that 106.
  GameObject* chat = Widgets::CreateRect("chatPanel", p);
  Place(RT(chat), {0.5f, 0.f}, {0, 8}, kBody);
  ScrollRect* history = Widgets::CreateScrollView("RoomChatScroll", chat->transform());
  RT(history)->SetFullStretch();
  if (auto* img = history->GetComponent<Image>()) img->color = Color(1, 1, 1, 0);
  Transform* lines = history->content ? history->content->transform() : history->transform();
  Text* chatText = Widgets::CreateText("ChatText", lines, "", 18, TextAnchor::UpperLeft, kInk);
  chatText->raycastTarget = false;
  // Asks for at least 100 of the view's 104 pixels, so a history of one or two lines fills the
  // view and starts at its top, being aligned to the upper left.
  if (auto* fit = chatText->gameObject()->AddComponent<LayoutElement>()) fit->minHeight = kBody.y - 4.f;
  auto* follow = chat->AddComponent<ChatHistoryView>();  // keeps the newest line in view
  follow->lines = chatText;
  follow->scroll = history;
  InputField* send = Widgets::CreateInputField("TextSend", chat->transform(), "Say hi to the room", 18);
  Place(RT(send), {0.f, 0.f}, {0, 0}, {168, 42});
  send->characterLimit = int(kMaxChatLineCharacters);
  send->gameObject()->SetActive(false);

  auto* manager = panel->gameObject()->AddComponent<ChatManager>();
  panel->gameObject()->AddComponent<ProfanityFilter>();
  // The id is a constant set at build time, so clients that build this panel give the view the
  // same id without having to agree on one.
  panel->gameObject()->AddComponent<NetworkView>()->SetViewId(7);
  manager->TextSend = send;
  manager->TextChat = chatText;
  manager->myScrollRect = history;
  // The position in this list is the index the buttons below pass to AddSmiley, so the order
  // matters to both.
  manager->ShortcutSmileys = {":)", ":D", ";)", ":P", "^_^", "XD"};
  Button* smile = MakeButton("ShowSmileys", chat->transform(), ":)", {0.f, 0.f}, {172, 0}, {46, 42},
                             kSun, Clicks(manager, &ChatManager::ShowSmileys), 20);
  smile->gameObject()->SetActive(false);
  Button* sendButton = MakeButton("sendChatOfMasterViaBtn", chat->transform(), "SEND", {1.f, 0.f}, {0, 0},
                                  {58, 42}, kGrass, Clicks(manager, &ChatManager::sendChatOfMasterViaBtn), 16);
  sendButton->gameObject()->SetActive(false);
  // A child of the panel and not of the chat tab, so hiding the tab does not hide it. It hangs
  // below the panel: 54 tall at -58 leaves a gap of 4 under the panel's lower edge.
  Image* smileys = Box("FrameSmiley", p, {0.f, 0.f}, {0, -58}, {kColumnWidth, 54}, Color(1, 1, 1, 0.95f));
  for (int i = 0; i < int(manager->ShortcutSmileys.size()); ++i) {
    Ref<ChatManager> ref = manager;
    // Buttons 45 wide at steps of 49 from 6: the sixth starts at 251 and ends at 296, inside the
    // frame's 300. A seventh would end at 345, outside it.
    MakeButton("AddSmiley_" + std::to_string(i), smileys->transform(), manager->ShortcutSmileys[size_t(i)],
               {0.f, 0.5f}, {6.f + 49.f * float(i), 0}, {45, 44}, kWhite,
               [ref, i] {
                 // The index is captured by value, so a button keeps its own number after the loop
                 // has moved on.
                 SoundManager::playClick();
                 if (ref) ref->AddSmiley(i);
               },
               20);
  }
  smileys->gameObject()->SetActive(false);
  manager->FrameSmiley = smileys->gameObject();

  // The players tab: one row per player, and the room's last line under them.
  GameObject* list = Widgets::CreateRect("listPlayerPanel", p);
  Place(RT(list), {0.5f, 0.f}, {0, 8}, kBody);
  ScrollRect* scroll = Widgets::CreateScrollView("PlayerScroll", list->transform());
  // 26 shorter than the tab, which leaves a strip at the bottom for the 24 tall last line created
  // below.
  Place(RT(scroll), {0.5f, 1.f}, {0, 0}, {kBody.x, kBody.y - 26.f});
  if (auto* img = scroll->GetComponent<Image>()) img->color = Color(1, 1, 1, 0);
  GameObject* rows = scroll->content ? scroll->content->gameObject() : list;
  rows->name = "InsideRoomPanel";
  Text* last = Label("TextPlayer", list->transform(), "", 16, {0.f, 0.f}, {4, 0}, {kBody.x - 8.f, 24}, kInk);
  // The line is shown in the players tab but written by ChatManager, not by RoomManager.
  manager->TextPlayer = last;
  list->SetActive(false);

  room->RoomPanel = panel->gameObject();
  // Copies the pointer as it is at this moment; with BuildLobby run later, RoomManager would be
  // left without a lobby panel.
  room->LobbyPanel = online->lobbyPanel;
  room->TitleRoom = title;
  room->playerNumber = count;
  room->ChatText = chatText;
  room->InsideRoomPanel = rows;
  room->PlayerListEntryPrefab = PlayerRowTemplate();
  room->chatPanel = chat;
  room->listPlayerPanel = list;
  // OnlineManager and RoomManager hold the same panel, so a change of its active state by one is
  // seen by the other.
  online->RoomPanel = panel->gameObject();
  panel->gameObject()->SetActive(false);
}

}  // namespace

// Creates the managers, the vehicle list and the spawn places, but no widgets: the panel and text
// fields stay unset until BuildOnlineScreens gets the returned pointer. hud.onlineSet must exist,
// as everything here is placed under it. A null cameraRig is accepted and leaves cameraController
// unset.
OnlineManager* BuildOnlineManager(PlayHud& hud, GameObject* cameraRig, const glm::vec3& spawnPos,
                                  float spawnYawDegrees) {
  GameObject* obj = GameObject::Create("OnlineManager", hud.onlineSet->transform());
  obj->tag = "GameController";
  obj->AddComponent<ProfanityFilter>();
  auto* online = obj->AddComponent<OnlineManager>();
  // These two share the object with OnlineManager because BuildOnlineScreens finds them there with
  // GetComponent.
  obj->AddComponent<LobbyManager>();
  obj->AddComponent<RoomManager>();
  online->Character = OnlineCharacterTemplates();
  for (const auto& t : Resources::LoadAll<Template>("Vehicles/"))
    if (t) online->sharedVehicles.push_back(*t);
  online->sharedVehicleFolder = GameObject::Create("SharedVehicles", hud.onlineSet->transform())->transform();
  if (cameraRig) online->cameraController = cameraRig->GetComponent<CameraController>();

  // Ten places in a ring about the town's spawn, facing the same way, so students who join
  // together do not stand in one another.
  const float yaw = glm::radians(spawnYawDegrees);
  // Yaw turns about the vertical axis: 0 degrees faces +z with right along +x, and 90 degrees
  // faces +x with right along -z. Both vectors are flat, so the ring stays at the height of
  // spawnPos.
  const glm::vec3 forward(std::sin(yaw), 0.f, std::cos(yaw));
  const glm::vec3 right(forward.z, 0.f, -forward.x);
  for (int i = 0; i < 10; ++i) {
    GameObject* at = GameObject::Create("SpawnOnline_" + std::to_string(i), hud.onlineSet->transform());
    // The angle steps by a tenth of a full turn, 36 degrees. With a radius of 2.5, place 0 is 2.5
    // to the right of the spawn, place 5 is 2.5 to the left, and neighbours are about 1.5 apart (2
    // * 2.5 * sin 18 degrees).
    const float a = float(i) / 10.f * 6.2831853f;
    at->transform()->SetPosition(spawnPos + right * (2.5f * std::cos(a)) + forward * (2.5f * std::sin(a)));
    at->transform()->SetEulerAngles({0.f, spawnYawDegrees, 0.f});
    // Added in loop order, so an index into spawn matches the number in the object's name.
    online->spawn.push_back(at->transform());
  }
  return online;
}

// The chat of play: the notice line and the chat field along the top, the history see-through
// under the room panel; the field and the history hide with the walking controls while driving.
void BuildPlayChat(PlayHud& hud, OnlineManager* online) {
  // Without a control panel the chat goes straight onto the online canvas, and then it does not
  // hide with the walking controls.
  Transform* panel = hud.panelKontrol ? hud.panelKontrol->transform() : hud.canvasOnline->transform();
  Text* note = Widgets::CreateText("chatNotification", panel, "", 22, TextAnchor::MiddleLeft, kWhite);
  note->fontStyle = FontStyle::Bold;
  note->raycastTarget = false;
  Outlined(note);
  AlongTheStrip(RT(note), kNoticeTop, kNoticeHeight, 0.f);  // one line: a longer one is cut at its end
  online->chatNotification = note;

  // A full-size parent for the history, field and send button, so that ButtonManager can switch
  // them together through ChatOnline. The notice line is created outside it and stays visible when
  // they are hidden.
  GameObject* chat = Widgets::CreateRect("ChatOnline", panel);
  RT(chat)->SetFullStretch();
  GameObject* box = Widgets::CreateRect("ChatHistory", chat->transform());
  // Anchored to the left edge from bottom to top: the width stays at 300 while the height follows
  // the screen.
  RT(box)->SetAnchors({0.f, 0.f}, {0.f, 1.f});
  RT(box)->SetOffsets({kColumnX, kHistoryBottom}, {kColumnX + kColumnWidth, -kHistoryTop});
  auto* fade = box->AddComponent<CanvasGroup>();
  fade->blocksRaycasts = false;  // no touches: the walking stick works under it
  ScrollRect* scroll = Widgets::CreateScrollView("ChatScroll", box->transform());
  RT(scroll)->SetFullStretch();
  if (auto* img = scroll->GetComponent<Image>()) {
    img->color = Color(1, 1, 1, 0);
    img->raycastTarget = false;
  }
  Transform* lines = scroll->content ? scroll->content->transform() : scroll->transform();
  Text* list = Widgets::CreateText("chatList", lines, "", 20, TextAnchor::LowerLeft, kWhite);
  list->raycastTarget = false;
  Outlined(list);
  online->chatList = list;
  auto* view = box->AddComponent<ChatHistoryView>();
  view->lines = list;
  view->group = fade;
  view->scroll = scroll;

  InputField* input = Widgets::CreateInputField("chatInputField", chat->transform(), "Chat...", 22);
  // The inset keeps the send button's 110 pixels free plus a gap of 8, so the field ends where
  // that gap begins.
  AlongTheStrip(RT(input), kFieldTop, kFieldHeight, kSendWidth + 8.f);
  input->characterLimit = int(kMaxChatLineCharacters);
  online->chatInputField = input;
  // Without a ButtonManager there is no send button, since its handler lives there; the field and
  // history are still built and given to OnlineManager.
  if (ButtonManager* buttons = hud.buttons) {
    MakeButton("TombolKirimChat", chat->transform(), "SEND", {1.f, 1.f}, {-kStripRight, -kFieldTop},
               {kSendWidth, kFieldHeight}, kGrass, Clicks(buttons, &ButtonManager::TombolKirimChat), 22);
    buttons->ChatOnline = chat;
  }
}

// Expects the pointer returned by BuildOnlineManager, and hud.canvasOnline to be set. LobbyManager
// and RoomManager are looked up on its object and passed on without a null check, so an object
// lacking either would fail in the helpers.
void BuildOnlineScreens(PlayHud& hud, OnlineManager* online) {
  Transform* canvas = hud.canvasOnline->transform();
  GameObject* obj = online->gameObject();
  auto* lobby = obj->GetComponent<LobbyManager>();
  auto* room = obj->GetComponent<RoomManager>();

  BuildPlayChat(hud, online);
  BuildLobby(canvas, online, lobby);
  BuildRoomPanel(canvas, online, room);
  BuildCreateRoom(canvas, online);
  BuildPasswordDialog(canvas, lobby);
  BuildReconnect(canvas, lobby);
  BuildReconnectingLine(canvas);

  GameObject* loading = FullPanel("LoadingPanel", canvas, Color(0.08f, 0.1f, 0.16f, 0.92f));
  Label("LoadingText", loading->transform(), "Connecting to the rooms...", 36, {0.5f, 0.5f},
        {0, 0}, {800, 60}, kWhite, TextAnchor::MiddleCenter, true);
  loading->SetActive(false);
  // OnlineManager receives the whole panel, so showing it covers the screen while a connection is
  // being made.
  online->LoadingPanel = loading;

  Image* fade = Widgets::CreateImage("ScreenFade", canvas, Color(0.f, 0.f, 0.f, 1.f));
  RT(fade)->SetFullStretch();
  // The fade takes no touches, so the screen below stays usable while it is active.
  fade->raycastTarget = false;
  fade->gameObject()->SetActive(false);
  online->screenFade = fade;
  online->lobbyPanel->SetActive(false);  // OnlineManager shows it once connected
}

}  // namespace pelangi::content
