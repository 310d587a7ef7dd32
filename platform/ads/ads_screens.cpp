// The SDK's screens, built with the interface widgets: the full-screen ad, the consent form and
// the ad inspector. Each sits on its own canvas above everything else and survives scene loads.
#include <algorithm>

#include "platform/ads/ads_core.h"
#include "platform/engine/core.h"
#include "platform/engine/format.h"
#include "platform/engine/ui.h"

namespace pelangi::ads {
namespace {

// Gives Core three screens to show, update and hide through the Screens interface. A screen is
// built when it is first shown and then only switched on and off; the Build methods run again only
// if the root reference is empty. Data flows one way, from the AdScreen or the registry rows that
// Core passes in to the widgets. Buttons change nothing here: they call Core, which decides what
// happens and calls the matching Hide method. Core also polls the Alive methods to notice a screen
// that has gone.
constexpr int kAdSortOrder = 32000;
constexpr int kConsentSortOrder = 32001;
constexpr int kInspectorSortOrder = 32002;
const glm::vec2 kTopLeft{0.f, 1.f}, kTopRight{1.f, 1.f}, kCentre{0.5f, 0.5f}, kBottom{0.5f, 0.f};

GameObject* MakeCanvas(const std::string& name, int sortOrder, float backdropAlpha) {
  GameObject* root = Widgets::CreateCanvas(name, sortOrder);
  SurviveSceneLoads(root);
  // A dark backdrop that takes every touch, so nothing under the screen reacts.
  Image* backdrop = Widgets::CreateImage(name + "Backdrop", root->transform(), Color(0.02f, 0.02f, 0.05f, backdropAlpha));
  backdrop->rectTransform()->SetFullStretch();
  return root;
}

RectTransform* RectOf(Component* c) { return c->GetComponent<RectTransform>(); }

// Looks for the child by name first, so a button without a label gives null. MakeButton then
// leaves the text styling out.
Text* Label(Button* b) { return b->gameObject()->transform()->Find("Text") ? b->GetComponentInChildren<Text>() : nullptr; }

Button* MakeButton(const std::string& name, Transform* parent, const std::string& label, const Color& bg,
                   const Color& fg, int fontSize) {
  Button* b = Widgets::CreateButton(name, parent, label, bg);
  if (Text* t = Label(b)) {
    t->color = fg;
    t->fontSize = fontSize;
    t->fontStyle = FontStyle::Bold;
  }
  return b;
}

const char* FormatTitle(AdFormat f) {
  switch (f) {
    case AdFormat::AppOpen: return "App open";
    case AdFormat::Interstitial: return "Interstitial";
    case AdFormat::Rewarded: return "Rewarded";
  }
  return "";
}

class UiScreens : public Screens {
 public:
  // ---- full-screen ad --------------------------------------------------------------------------
  void ShowAd(const AdScreen& s) override {
    // Building on demand also covers a root that was lost: the next ad gets a new canvas and new
    // widget references.
    if (!adRoot_) BuildAd();
    adRoot_->SetActive(true);
    creative_->texture = s.image;
    // Fit the creative inside the screen, keeping its shape.
    const glm::vec2 box(1180.f, 600.f);
    // A missing image or one of zero height falls back to 16:9, which also avoids dividing by
    // zero. The casts keep the fraction that integer division would drop.
    float aspect = s.image && s.image->height() > 0 ? float(s.image->width()) / float(s.image->height()) : 16.f / 9.f;
    // Takes the full width if the height then fits, else the full height. A 3:1 image gives 1180
    // by about 393; a 16:9 one would need about 664 in height, so it becomes about 1067 by 600.
    glm::vec2 size = box.x / aspect <= box.y ? glm::vec2(box.x, box.x / aspect) : glm::vec2(box.y * aspect, box.y);
    creative_->rectTransform()->SetRect(kCentre, glm::vec2(0.f, -10.f), size);
    testLabel_->text = s.testAd ? Format("Test Ad · {0}", FormatTitle(s.format)) : std::string(FormatTitle(s.format));
    // Sets the countdown and close button from the same snapshot, so nothing from the previous ad
    // stays on the reused widgets.
    UpdateAd(s);
  }
  void UpdateAd(const AdScreen& s) override {
    if (!adRoot_) return;
    countdown_->text = s.countdown;
    countdown_->color = s.rewardEarned ? Color(0.45f, 1.f, 0.45f, 1.f) : Color(1.f);
    // AdvanceShown calls this on each frame of an ad, so the button is switched only when its
    // state really changes.
    if (close_->gameObject()->activeSelf() != s.closable) close_->gameObject()->SetActive(s.closable);
  }
  void HideAd() override {
    if (adRoot_) adRoot_->SetActive(false);
  }
  // False for a hidden screen as well as a lost one. Core reads false during a show as the player
  // leaving, so the root must stay active while an ad is showing.
  bool AdScreenAlive() const override { return adRoot_ && adRoot_->activeSelf(); }

  // ---- consent form ------------------------------------------------------------------------------
  void ShowConsent(bool underAge) override {
    if (!consentRoot_) BuildConsent();
    consentRoot_->SetActive(true);
    // The whole text is assigned anew on each showing, so the under-age sentence added below does
    // not pile up on the reused widget.
    consentBody_->text =
        "Pelangi Town shows ads to stay free. With your agreement, our advertising partners may use an "
        "identifier of this device to choose ads that suit you and to measure how ads perform.\n\n"
        "If you decline, you still see ads, but they are not based on what you do.";
    if (underAge) consentBody_->text += "\n\nAds shown to players under the age of consent are never personalised.";
  }
  void HideConsent() override {
    if (consentRoot_) consentRoot_->SetActive(false);
  }
  bool ConsentScreenAlive() const override { return consentRoot_ && consentRoot_->activeSelf(); }

  // ---- ad inspector --------------------------------------------------------------------------------
  void ShowInspector(const std::vector<AdUnitState>& rows) override {
    if (!inspectorRoot_) BuildInspector();
    inspectorRoot_->SetActive(true);
    shownRows_.clear();
    // Forces a rebuild on opening, even with unchanged rows, because the summary line is written
    // only during a rebuild. It also tells "nothing drawn yet" from "an empty list drawn": without
    // it, zero rows would match the cleared list and the placeholder row would not appear.
    shownRowsValid_ = false;
    UpdateInspector(rows);
  }
  void UpdateInspector(const std::vector<AdUnitState>& rows) override {
    if (!inspectorRoot_ || !list_ || !list_->content) return;
    // Core calls this every frame while the inspector is open, so unchanged rows must not rebuild
    // the list. The sizes are compared first because std::equal reads as many entries from
    // shownRows_ as rows has.
    const bool same = shownRowsValid_ && rows.size() == shownRows_.size() &&
                      std::equal(rows.begin(), rows.end(), shownRows_.begin(), [](auto& a, auto& b) {
                        return a.format == b.format && a.unitId == b.unitId && a.state == b.state &&
                               a.detail == b.detail;
                      });
    if (same) return;
    shownRows_ = rows;
    shownRowsValid_ = true;
    Transform* content = list_->content->transform();
    while (content->childCount() > 0) {
      GameObject* child = content->GetChild(0)->gameObject();
      // Detaching takes the child out of the count at once, so the loop moves on without depending
      // on when Destroy takes effect.
      child->transform()->SetParent(nullptr, false);
      Destroy(child);
    }
    summary_->text = Format("SDK {0} · {1} · {2} ad unit(s)", MobileAds::IsInitialized() ? "initialized" : "not initialized",
                            MobileAds::IsTestDevice() ? "test device" : "not a test device", rows.size());
    if (rows.empty()) AddRow(content, "No ads requested yet.", Color(0.8f, 0.8f, 0.8f, 1.f));
    // Tests and then lowers the unsigned index: three rows give 2, 1, 0, and an empty list gives
    // no pass at all.
    for (size_t i = rows.size(); i-- > 0;) {  // newest first
      const auto& r = rows[i];
      // Red marks a failure and green an ad that is ready or on screen. Other states, such as
      // loading, shown or released, stay grey.
      Color c = r.state == "failed" ? Color(1.f, 0.55f, 0.5f, 1.f)
                : r.state == "loaded" || r.state == "showing" ? Color(0.55f, 1.f, 0.6f, 1.f)
                                                              : Color(0.85f, 0.85f, 0.9f, 1.f);
      AddRow(content, Format("{0}  {1}  {2}  {3}", r.format, r.unitId, r.state, r.detail), c);
    }
  }
  void HideInspector() override {
    if (inspectorRoot_) inspectorRoot_->SetActive(false);
  }
  bool InspectorAlive() const override { return inspectorRoot_ && inspectorRoot_->activeSelf(); }

 private:
  void BuildAd() {
    GameObject* root = MakeCanvas("AdOverlay", kAdSortOrder, 1.f);
    Transform* t = root->transform();
    GameObject* creativeObj = Widgets::CreateRect("AdCreative", t);
    creative_ = creativeObj->AddComponent<RawImage>();
    // The whole creative is a button. A press reports a click and leaves the ad on screen.
    creativeObj->AddComponent<Button>()->onClick.AddListener([] { Core::Get().PressCreative(); });

    Image* badge = Widgets::CreateImage("AdBadge", t, Color(1.f, 0.8f, 0.1f, 1.f));
    badge->rectTransform()->SetRect(kTopLeft, glm::vec2(24.f, -24.f), glm::vec2(64.f, 36.f), kTopLeft);
    Text* badgeText = Widgets::CreateText("Text", badge->transform(), "Ad", 22, TextAnchor::MiddleCenter, Color(0, 0, 0, 1));
    badgeText->fontStyle = FontStyle::Bold;
    badgeText->rectTransform()->SetFullStretch();

    countdown_ = Widgets::CreateText("AdCountdown", t, "", 24, TextAnchor::MiddleRight, Color(1.f));
    // The right edge sits 96 from the corner. The close button covers 24 to 80, so 16 is left
    // between the two; change them together.
    countdown_->rectTransform()->SetRect(kTopRight, glm::vec2(-96.f, -28.f), glm::vec2(320.f, 44.f), kTopRight);

    close_ = MakeButton("AdClose", t, "X", Color(0.15f, 0.15f, 0.18f, 0.95f), Color(1.f), 30);
    RectOf(close_)->SetRect(kTopRight, glm::vec2(-24.f, -24.f), glm::vec2(56.f, 56.f), kTopRight);
    // Goes through PressClose and not HideAd, so the closing rule is checked again and the ad's
    // state, pause and events are handled too.
    close_->onClick.AddListener([] { Core::Get().PressClose(); });

    testLabel_ = Widgets::CreateText("AdTestLabel", t, "", 20, TextAnchor::MiddleCenter, Color(1.f, 1.f, 1.f, 0.85f));
    testLabel_->rectTransform()->SetRect(kBottom, glm::vec2(0.f, 30.f), glm::vec2(600.f, 36.f));
    adRoot_ = root;
  }

  void BuildConsent() {
    // The backdrop here is partly see-through, unlike the ad's, which covers the game fully.
    GameObject* root = MakeCanvas("ConsentForm", kConsentSortOrder, 0.8f);
    Image* panel = Widgets::CreateImage("ConsentPanel", root->transform(), Color(0.98f, 0.98f, 1.f, 1.f));
    panel->rectTransform()->SetRect(kCentre, glm::vec2(0.f), glm::vec2(760.f, 460.f));
    Transform* p = panel->transform();
    Text* title = Widgets::CreateText("ConsentTitle", p, "Your privacy", 34, TextAnchor::MiddleCenter, Color(0.1f, 0.1f, 0.2f, 1.f));
    title->fontStyle = FontStyle::Bold;
    title->rectTransform()->SetRect(glm::vec2(0.5f, 1.f), glm::vec2(0.f, -50.f), glm::vec2(680.f, 50.f));
    consentBody_ = Widgets::CreateText("ConsentBody", p, "", 22, TextAnchor::UpperLeft, Color(0.15f, 0.15f, 0.2f, 1.f));
    consentBody_->rectTransform()->SetRect(kCentre, glm::vec2(0.f, 20.f), glm::vec2(680.f, 230.f));
    Button* agree = MakeButton("ConsentAgree", p, "Agree", Color(0.2f, 0.65f, 0.35f, 1.f), Color(1.f), 26);
    // The two buttons are 300 apart and 260 wide, which leaves a gap of 40.
    RectOf(agree)->SetRect(glm::vec2(0.5f, 0.f), glm::vec2(150.f, 60.f), glm::vec2(260.f, 64.f));
    // The form passes on the answer but does not hide itself; it stays up until HideConsent is
    // called.
    agree->onClick.AddListener([] { Core::Get().ConsentChoice(true); });
    Button* decline = MakeButton("ConsentDecline", p, "Decline", Color(0.8f, 0.8f, 0.84f, 1.f), Color(0.1f, 0.1f, 0.2f, 1.f), 26);
    RectOf(decline)->SetRect(glm::vec2(0.5f, 0.f), glm::vec2(-150.f, 60.f), glm::vec2(260.f, 64.f));
    decline->onClick.AddListener([] { Core::Get().ConsentChoice(false); });
    consentRoot_ = root;
  }

  void BuildInspector() {
    GameObject* root = MakeCanvas("AdInspector", kInspectorSortOrder, 0.96f);
    Transform* t = root->transform();
    Text* title = Widgets::CreateText("AdInspectorTitle", t, "Ad inspector", 34, TextAnchor::MiddleLeft, Color(1.f));
    title->fontStyle = FontStyle::Bold;
    title->rectTransform()->SetRect(kTopLeft, glm::vec2(40.f, -30.f), glm::vec2(600.f, 50.f), kTopLeft);
    summary_ = Widgets::CreateText("AdInspectorSummary", t, "", 20, TextAnchor::MiddleLeft, Color(0.8f, 0.85f, 1.f, 1.f));
    summary_->rectTransform()->SetRect(kTopLeft, glm::vec2(40.f, -84.f), glm::vec2(1000.f, 30.f), kTopLeft);
    list_ = Widgets::CreateScrollView("AdInspectorList", t);
    RectOf(list_)->SetFullStretch();
    // Leaves 40 on three sides and 130 at the top. The summary line ends at 84 + 30 = 114, so the
    // list starts 16 below it.
    RectOf(list_)->SetOffsets(glm::vec2(40.f, 40.f), glm::vec2(-40.f, -130.f));
    if (auto* bg = list_->GetComponent<Image>()) bg->color = Color(1.f, 1.f, 1.f, 0.06f);
    Button* close = MakeButton("AdInspectorClose", t, "Close", Color(0.25f, 0.25f, 0.3f, 1.f), Color(1.f), 24);
    RectOf(close)->SetRect(kTopRight, glm::vec2(-40.f, -30.f), glm::vec2(140.f, 54.f), kTopRight);
    close->onClick.AddListener([] { Core::Get().CloseInspector(); });
    inspectorRoot_ = root;
  }

  void AddRow(Transform* content, const std::string& text, const Color& c) {
    Text* row = Widgets::CreateText("AdInspectorRow", content, text, 18, TextAnchor::MiddleLeft, c);
    // A long row runs on in one line. Wrapped text would not fit the fixed row height set below.
    row->horizontalOverflow = HorizontalWrapMode::Overflow;
    if (auto* le = row->gameObject()->AddComponent<LayoutElement>()) le->preferredHeight = 30.f;
  }

  Ref<GameObject> adRoot_, consentRoot_, inspectorRoot_;
  Ref<RawImage> creative_;
  Ref<Text> countdown_, testLabel_, consentBody_, summary_;
  Ref<Button> close_;
  Ref<ScrollRect> list_;
  std::vector<AdUnitState> shownRows_;
  bool shownRowsValid_ = false;
};

}  // namespace

Screens* InstallDefaultScreens() {
  // Created on the first call and kept until the program ends. The caller gets a pointer it does
  // not own, and later calls return the same object.
  static UiScreens screens;
  return &screens;
}

}  // namespace pelangi::ads
