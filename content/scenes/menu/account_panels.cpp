/*
 * Builds the account side of the menu: a card on the home page, the dialogs for naming, resetting
 * and messages, and a rename strip on the play-mode page. BuildAccountPanels makes the objects,
 * adds TessaryLogin and TessaryRename, and hands them their panels, texts and fields through
 * public members. Button callbacks reach those components and panels through Refs, tested before
 * use. It also sets up the services, the ads and a billboard, which uses the "ads" material that
 * RegisterAccountAssets must have registered beforehand. That function also registers the template
 * for the update notice.
 */
#include "content/scenes/menu/account_panels.h"

#include "account/tessary_login.h"
#include "account/tessary_rename.h"
#include "ads/house_ads.h"
#include "content/assets/meshes.h"
#include "content/templates/ui_helpers.h"
#include "platform/engine.h"
#include "remote/corvane_notification.h"
#include "remote/corvane_services.h"
#include "platform/permissions.h"
#include "shell/loading_manager.h"
#include "shell/sound_manager.h"
#include "shell/ui_theme.h"

namespace pelangi::content {
namespace {

const Color kShade(0.f, 0.f, 0.f, 0.6f);

// A white card centred on its parent. Slicing is switched on only when "UI/Panel" was found, since
// it needs a sprite to slice.
Image* Box(const std::string& name, Transform* parent, glm::vec2 size) {
  Image* box = Widgets::CreateImage(name, parent, kWhite, Resources::Load<Sprite>("UI/Panel"));
  if (box->sprite) box->type = ImageType::Sliced;
  Place(RT(box), {0.5f, 0.5f}, {0, 0}, size);
  return box;
}

// A message over the screen with one OK button; the Text named "Message" holds its words.
GameObject* MessagePanel(const std::string& name, Transform* parent, const std::string& title,
                         const std::string& words, std::function<void()> alsoOnOk = nullptr) {
  Dialog dialog = MakeDialog(name, parent, title, {600, 320});
  GameObject* panel = dialog.panel;
  Text* msg = Widgets::CreateText("Message", dialog.box, words, 28, TextAnchor::MiddleCenter, kInk);
  Place(RT(msg), {0.5f, 0.5f}, {0, 4}, {540, 120});
  Ref<GameObject> self = panel;
  // The button's name is the panel's name plus "Ok", and BuildAccountPanels finds
  // "NoInternetPannelOk" by it, so the two must change together. The panel is hidden before
  // alsoOnOk runs, so whatever that call opens or closes comes after.
  dialog.header->buttonYes =
      MakeButton(name + "Ok", dialog.box, "OK", {0.5f, 0.f}, {0, 24}, {180, 64}, kSun, [self, alsoOnOk] {
        if (self) self->SetActive(false);
        if (alsoOnOk) alsoOnOk();
        SoundManager::playClick();
      });
  panel->SetActive(false);
  return panel;
}

// Keeps a dialog's yes button centred while its partner (CANCEL) is hidden, and beside it while
// it shows: the first name box has no way out but SAVE.
class CentreWhenAlone : public Behaviour {
 public:
  Ref<GameObject> partner;
  // Has to match the x at which BuildAccountPanels places SAVE, -130, the mirror of CANCEL at 130.
  float besideX = -130.f;

  // Checks every frame, so the button follows its partner whoever shows or hides it. With no
  // partner it stays centred. The position is written only when it differs, which spares needless
  // changes to the layout.
  void OnFrame() override {
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) return;
    // activeSelf asks about the partner's own switch, so it does not matter here whether the
    // dialog around it is showing.
    const float x = partner && partner->activeSelf() ? besideX : 0.f;
    if (rt->anchoredPosition.x != x) rt->anchoredPosition.x = x;
  }
};

InputField* NameField(const std::string& name, Transform* parent, glm::vec2 pos, glm::vec2 size) {
  InputField* field = Widgets::CreateInputField(name, parent, "Your name", 30);
  Place(RT(field), {0.5f, 0.5f}, pos, size);
  // A rounded, lightly tinted well, so the field reads as a field on the white card (as the
  // room dialogs' fields do).
  if (auto* well = field->GetComponent<Image>()) {
    well->sprite = Resources::Load<Sprite>("UI/Panel");
    if (well->sprite) well->type = ImageType::Sliced;
    well->color = Color(0.9f, 0.93f, 0.98f, 1.f);
  }
  // The first name box and the rename strip both come through here and so share this limit. The
  // minimum of 5 characters that the ToShort panel speaks of is not enforced by the field.
  field->characterLimit = 25;
  return field;
}

}  // namespace

// canvas, home, modes and online are used without a test, so none may be null. Dialogs go on the
// canvas to cover the whole menu, while the card and the rename strip are children of home and
// modes and so show and hide with those pages. The handlers already on online are dropped.
void BuildAccountPanels(Transform* canvas, GameObject* home, GameObject* modes, Button* online) {
  GameObject* accountObj = Widgets::CreateRect("AccountPanel", home->transform());
  Place(RT(accountObj), {1.f, 0.f}, {-24, 24}, {330, 120});
  Image* card = Widgets::CreateImage("AccountCard", accountObj->transform(), Color(1.f, 1.f, 1.f, 0.92f),
                                     Resources::Load<Sprite>("UI/Panel"));
  if (card->sprite) card->type = ImageType::Sliced;
  RT(card)->SetFullStretch();
  Text* name = Widgets::CreateText("PemainName", accountObj->transform(), "", 30, TextAnchor::MiddleLeft, kInk);
  name->fontStyle = FontStyle::Bold;
  Place(RT(name), {0.f, 1.f}, {16, -14}, {300, 40});

  // Panels over everything else of the menu.
  GameObject* loading = FullPanel("LoadingPanel", canvas, kShade);
  Image* loadingBox = Box("LoadingBox", loading->transform(), {520, 180});
  Widgets::CreateText("LoadingText", loadingBox->transform(), "Connecting to your account...", 30,
                      TextAnchor::MiddleCenter, kInk)
      ->GetComponent<RectTransform>()
      ->SetFullStretch();
  loading->SetActive(false);

  // The SAVE button is added further down, because its callback needs the login component, which
  // does not exist yet.
  Dialog login_ = MakeDialog("LoginPanel", canvas, "Choose a name for online play", {640, 380}, "LoginTitle");
  GameObject* loginPanel = login_.panel;
  Transform* loginBox = login_.box;
  InputField* field = NameField("NameInputField", loginBox, {0, 10}, {520, 70});
  loginPanel->SetActive(false);

  GameObject* toShort = MessagePanel("ToShort", canvas, "Name too short", "The name needs at least 5 characters.");
  GameObject* warning =
      MessagePanel("Warning", canvas, "Name not allowed", "That name cannot be used. Please choose another.");
  Ref<GameObject> loginRef = loginPanel;
  // OK here also closes the name dialog underneath, so a player who has saved a name is back at
  // the menu with one press. loginRef has to be made first, as the callback copies it.
  GameObject* sukses = MessagePanel("Sukses", canvas, "Saved", "Your name is saved!", [loginRef] {
    if (loginRef) loginRef->SetActive(false);
  });
  GameObject* noInternet = MessagePanel("NoInternetPannel", canvas, "No connection",
                                        "No connection to the game service.\nCheck your internet and try again.");

  // The busy panel goes over the name panel that the login opens beside it, so a player sees
  // the login happening; messages stay above both.
  loading->transform()->SetSiblingIndex(loginPanel->transform()->GetSiblingIndex());

  // Its members are filled near the end of this function, once the remaining texts and buttons
  // exist, so nothing in between may count on them.
  auto* login = accountObj->AddComponent<TessaryLogin>();
  Ref<TessaryLogin> l = login;
  login_.header->buttonYes = MakeButton("RegisterDisplayName", loginBox, "SAVE", {0.5f, 0.f}, {-130, 40}, {220, 72}, kGrass, [l] {
    if (l) l->RegisterDisplayName();
    SoundManager::playClick();
  });
  Button* cancel = MakeButton("buttonCancel", loginBox, "CANCEL", {0.5f, 0.f}, {130, 40}, {220, 72}, kWhite,
                              [loginRef] {
                                if (loginRef) loginRef->SetActive(false);
                                SoundManager::playClick();
                              });
  // CANCEL can be hidden through login->buttonCancel, set below; SAVE then slides to the middle by
  // itself.
  login_.header->buttonYes->gameObject()->AddComponent<CentreWhenAlone>()->partner = cancel->gameObject();
  MakeButton("TombolUsername", accountObj->transform(), "NAME", {0.f, 0.f}, {12, 10}, {146, 44}, kSun,
             [l] {
               if (l) l->TombolUsername();
               SoundManager::playClick();
             }, 20);
  // Resetting wipes every unlock on this device, so it asks first.
  Dialog confirmDialog = MakeDialog("DeleteAccountConfirm", canvas, "Reset your account?", {660, 340});
  GameObject* confirm = confirmDialog.panel;
  Transform* confirmBox = confirmDialog.box;
  Text* warnText = Widgets::CreateText(
      "Message", confirmBox,
      "Your name and everything unlocked on this device\nwill be deleted and the game will close.", 26,
      TextAnchor::MiddleCenter, kInk);
  Place(RT(warnText), {0.5f, 0.5f}, {0, 10}, {620, 110});
  Ref<GameObject> confirmRef = confirm;
  // The question closes before the reset starts. This is the button that really deletes; the RESET
  // ACCOUNT button in the account dialog leads here.
  confirmDialog.header->buttonYes = MakeButton("DeleteAccount", confirmBox, "RESET", {0.5f, 0.f}, {-130, 30}, {220, 72}, kRose,
             [l, confirmRef] {
               if (confirmRef) confirmRef->SetActive(false);
               if (l) l->DeleteAccount();
             });
  // Closes the question and changes nothing else.
  confirmDialog.header->buttonNo = MakeButton("DeleteAccountCancel", confirmBox, "KEEP", {0.5f, 0.f}, {130, 30}, {220, 72}, kWhite,
             [confirmRef] {
               if (confirmRef) confirmRef->SetActive(false);
               SoundManager::playClick();
             });
  confirm->SetActive(false);
  // The account dialog: the backend's player id and the reset live here, not on the home
  // screen, where a raw id and a destructive button beside the name only confuse.
  Dialog accountDialog = MakeDialog("AccountDialog", canvas, "Your account", {640, 430}, "AccountDialogTitle");
  GameObject* account = accountDialog.panel;
  Transform* accountBox = accountDialog.box;
  Ref<GameObject> accountRef = account;
  Text* accountName = Widgets::CreateText("AccountDialogName", accountBox, "", 34, TextAnchor::MiddleCenter, kInk);
  accountName->fontStyle = FontStyle::Bold;
  Place(RT(accountName), {0.5f, 1.f}, {0, -100}, {580, 50});
  Text* idLabel = Widgets::CreateText("AccountDialogIdLabel", accountBox, "Player ID", 20, TextAnchor::MiddleCenter,
                                      Color(0.35f, 0.35f, 0.45f, 1.f));
  Place(RT(idLabel), {0.5f, 1.f}, {0, -158}, {580, 28});
  Text* id = Widgets::CreateText("PemainID", accountBox, "", 22, TextAnchor::MiddleCenter, Color(0.35f, 0.35f, 0.45f, 1.f));
  Place(RT(id), {0.5f, 1.f}, {0, -186}, {580, 30});
  Ref<Text> accountNameRef = accountName;
  // The account dialog goes away first, so it does not stay up over the name change.
  MakeButton("TombolAccountName", accountBox, "CHANGE NAME", {0.5f, 0.f}, {-145, 112}, {270, 70}, kSun,
             [l, accountRef] {
               if (accountRef) accountRef->SetActive(false);
               if (l) l->TombolUsername();
               SoundManager::playClick();
             }, 24);
  // Deletes nothing itself: it swaps the account dialog for the question, so a single press can
  // never wipe the account.
  Button* del = MakeButton("buttonDelete", accountBox, "RESET ACCOUNT", {0.5f, 0.f}, {145, 112}, {270, 70}, kRose,
                           [confirmRef, accountRef] {
                             if (accountRef) accountRef->SetActive(false);
                             if (confirmRef) confirmRef->SetActive(true);
                             SoundManager::playClick();
                           }, 24);
  accountDialog.header->buttonYes = MakeButton("TombolCloseAccount", accountBox, "CLOSE", {0.5f, 0.f}, {0, 26},
                                               {240, 68}, kWhite, [accountRef] {
                                                 if (accountRef) accountRef->SetActive(false);
                                                 SoundManager::playClick();
                                               }, 24);
  account->SetActive(false);
  Themed(MakeButton("TombolAccount", accountObj->transform(), "ACCOUNT", {1.f, 0.f}, {-12, 10}, {146, 44},
                    Color(0.92f, 0.92f, 0.95f, 1.f), [accountRef, accountNameRef] {
                      if (accountNameRef) {
                        // The name is read afresh at each opening, so a change made since the last
                        // time shows. An empty setting becomes "No name yet".
                        const std::string shown = StoredSettings::GetString("Username");
                        accountNameRef->text = shown.empty() ? "No name yet" : shown;
                      }
                      if (accountRef) accountRef->SetActive(true);
                      SoundManager::playClick();
                    }, 20),
         ButtonGroup::Navbar);
  // OK and RETRY side by side; a retry closes the message so the busy panel shows under it.
  Transform* noInternetBox = noInternet->transform()->Find("NoInternetPannelBox");
  // The panel's box is looked up as the panel's name plus "Box" and used without a test, so
  // MakeDialog must go on naming it that way. OK moves from the middle to x = -110 and RETRY
  // stands at 110; with both 180 wide, 220 - 180 leaves a gap of 40.
  if (Transform* ok = noInternetBox->Find("NoInternetPannelOk")) Place(RT(ok->gameObject()), {0.5f, 0.f}, {-110, 24}, {180, 64});
  Ref<GameObject> noInternetRef = noInternet;
  MakeButton("VennorLogin", noInternetBox, "RETRY", {0.5f, 0.f}, {110, 24}, {180, 64}, kWhite, [l, noInternetRef] {
    if (noInternetRef) noInternetRef->SetActive(false);
    if (l) l->VennorLogin();
    SoundManager::playClick();
  }, 24);

  // Online play goes through the account: the nickname is set and the connection started first.
  online->onClick.RemoveAllListeners();
  // This is the button's sole handler after the clearing above, so a press does nothing if the
  // login component is gone.
  online->onClick.AddListener([l] {
    if (l) l->TombolMultiplayer();
  });

  // The rename strip of the play-mode page; the ONLINE button shows once the account has a name.
  GameObject* renameObj = Widgets::CreateRect("RenamePanel", modes->transform());
  Place(RT(renameObj), {0.5f, 0.f}, {0, 150}, {760, 90});
  InputField* renameField = NameField("DisplayNameInputField", renameObj->transform(), {-120, 0}, {480, 70});
  // Rename has message panels of its own because OK on the login's Sukses also closes the name
  // dialog, which has no part in a rename.
  GameObject* renameWarning =
      MessagePanel("RenameWarning", canvas, "Name not allowed", "That name cannot be used. Please choose another.");
  GameObject* renameSukses = MessagePanel("RenameSukses", canvas, "Saved", "Your new name is saved!");
  auto* rename = renameObj->AddComponent<TessaryRename>();
  Ref<TessaryRename> r = rename;
  MakeButton("TessaryRename", renameObj->transform(), "RENAME", {0.5f, 0.5f}, {260, 0}, {220, 70}, kSun, [r] {
    if (r) r->RegisterDisplayName();
    SoundManager::playClick();
  });
  // Gives the rename component the ONLINE button's object, so that it can be shown or hidden from
  // there.
  rename->ButtonLobby = online->gameObject();
  rename->Warning = renameWarning;
  rename->Sukses = renameSukses;
  rename->DisplayNameInputField = renameField;

  // Hands over the finished pieces. They are spread over several parents: PemainName is on the
  // home card, PemainID and buttonDelete are in the account dialog, and the message panels are
  // directly on the canvas.
  login->LoadingPanel = loading;
  login->LoginPanel = loginPanel;
  login->Warning = warning;
  login->ToShort = toShort;
  login->Sukses = sukses;
  login->NoInternetPannel = noInternet;
  login->buttonCancel = cancel->gameObject();
  // CANCEL has two roles: the login component holds its object to show or hide it, and the
  // dialog's header knows it as the no button.
  login_.header->buttonNo = cancel;
  login->buttonDelete = del->gameObject();
  login->PemainName = name;
  login->PemainID = id;
  login->NameInputField = field;

  // Remote services and advertising pieces that no button calls.
  GameObject* services = GameObject::Create("CorvaneServices");
  services->AddComponent<CorvaneInitializer>();
  services->AddComponent<CorvaneServices>();
  // The first start, one screen at a time: the loading ring and its app-open ad, then the
  // notification question, then the name box.
  auto* notify = services->AddComponent<CorvaneNotification>();
  // A condition for the component to ask, not a value taken now, because the loading screen may
  // still be up while the menu is being built.
  notify->askWhen = [] { return LoadingManager::ScreenClear(); };
  Ref<CorvaneNotification> notifyRef = notify;
  login->showNameWhen = [notifyRef] {
    // The name box waits until the loading screen is gone, no permission dialog is open and the
    // notification question has been asked. If the notification component no longer exists the
    // last condition counts as met, so the box cannot be held back for ever.
    return LoadingManager::ScreenClear() && !Permission::IsDialogShowing() &&
           (!notifyRef || notifyRef->permissionRequested());
  };
  GameObject* adsObj = GameObject::Create("HouseAds");
  adsObj->AddComponent<AdsManager>();
  adsObj->AddComponent<TestAds>();
  adsObj->AddComponent<Rewarded>();

  // The house-ad billboard behind the showroom.
  GameObject* board = GameObject::Create("AdsBillboard");
  auto* mr = board->AddComponent<MeshRenderer>();
  // 3.2 by 0.8 has the same 4 to 1 shape as the 256 by 64 picture, so the banner is not stretched.
  mr->mesh = Plane({3.2f, 0.8f});
  mr->sharedMaterial = Resources::Load<Material>("ads");
  board->transform()->SetPosition({-3.f, 1.6f, 3.f});
  // Stands the plane upright, facing along z like the frame built below.
  board->transform()->SetEulerAngles({-90.f, 0.f, 0.f});
  // Its frame and the two posts that hold it up off the lawn.
  GameObject* stand = GameObject::Create("AdsBillboardStand");
  const Color post(0.45f, 0.47f, 0.52f, 1.f), frame(0.22f, 0.24f, 0.28f, 1.f);
  // This is the mesh maker, not the image card of the same name above; the arguments decide which
  // one is called.
  std::shared_ptr<Mesh> box = Box(glm::vec3(1.f));
  auto* standRenderer = stand->AddComponent<MeshRenderer>();
  // The posts are 1.24 high and centred at y = 0.62, so they stand on y = 0 and reach into the
  // frame, whose lower edge is at 1.6 - 0.48 = 1.12. The frame shows 0.08 round the picture, and
  // its front face at z = 3.015 stays just behind the picture at 3, which keeps the two from
  // flickering through each other.
  standRenderer->mesh = Merge({{box, TRS({-4.25f, 0.62f, 3.07f}, {}, {0.09f, 1.24f, 0.09f}), post},
                               {box, TRS({-1.75f, 0.62f, 3.07f}, {}, {0.09f, 1.24f, 0.09f}), post},
                               {box, TRS({-3.f, 1.6f, 3.04f}, {}, {3.36f, 0.96f, 0.05f}), frame}},
                              "AdsBillboardStand");
  // Needs no picture: the posts and frame get their colours from the parts passed to Merge.
  standRenderer->sharedMaterial = std::make_shared<Material>();
}

void RegisterAccountAssets() {
  // The local house-ad picture: the game's own banner, drawn here.
  auto local = std::make_shared<Texture2D>(256, 64);
  local->name = "ads";
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) {
      // Runs from 0 in the first row to 1 in the last, row 63, and lightens the blue on the way.
      const float t = float(y) / 63.f;
      Color c(0.16f + 0.3f * t, 0.55f + 0.3f * t, 0.95f, 1.f);
      // Blocks of 8 pixels, stepping diagonally with a period of seven. In row 20, y / 8 is 2, so
      // the band is 0 where x / 8 is 5, at x = 40 to 47. The order of the tests below matters:
      // rows past 48 are plain sand, the rows near the edges are darkened, and the yellow blocks
      // show only in rows 10 to 40.
      const int band = (x / 8 + y / 8) % 7;
      if (y > 48) c = Color(0.93f, 0.83f, 0.6f, 1.f);
      else if (y < 10 || y > 40) c = c * 0.9f;
      else if (band == 0) c = Color(1.f, 0.78f, 0.2f, 1.f);
      local->SetPixel(x, y, c);
    }
  local->Apply();
  Resources::Register<Texture2D>("ads", local);
  auto material = std::make_shared<Material>();
  material->mainTexture = local;
  // Shares the name "ads" with the picture; Load tells them apart by type, and the billboard asks
  // for the Material.
  Resources::Register<Material>("ads", material);

  auto update = std::make_shared<Template>();
  update->name = "canvasUpdate";
  // Runs when the template is built and fills the root it is given. The notice gets a canvas of
  // its own, so it does not depend on the menu's, and the sort order of 800 puts it above canvases
  // with a lower one.
  update->build = [](GameObject& root) {
    root.AddComponent<RectTransform>();
    root.AddComponent<Canvas>()->sortOrder = 800;
    Dialog dialog = MakeDialog("UpdateShade", root.transform(), "A new version is available!", {680, 340},
                               "UpdateTitle");
    Transform* box = dialog.box;
    Text* words = Widgets::CreateText("UpdateText", box,
                                      "Update Pelangi Town for new places, students and fixes.", 26,
                                      TextAnchor::MiddleCenter, kInk);
    Place(RT(words), {0.5f, 0.5f}, {0, 4}, {620, 90});
    auto* link = root.AddComponent<CorvaneUpdate>();
    Ref<CorvaneUpdate> u = link;
    // The dialog is given a yes button and no no button here, so UPDATE is the one choice this
    // template adds.
    dialog.header->buttonYes = MakeButton("updateLink", box, "UPDATE", {0.5f, 0.f}, {0, 36}, {260, 76}, kSun, [u] {
      if (u) u->updateLink();
      SoundManager::playClick();
    });
  };
  Resources::Register<Template>("canvasUpdate", update);
}

}  // namespace pelangi::content
