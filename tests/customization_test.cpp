// The garage: body-kit rows and the vehicle's stored state, picture frames, ready-made liveries,
// livery files, and what an online owner announces to players who join later.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "ads/rewarded_gateways.h"
#include "content/scenes/menu/rewarded_gateways.h"
#include "customization/garage_view.h"
#include "customization/image_mod.h"
#include "customization/livery_file.h"
#include "customization/livery_ready.h"
#include "customization/mod_controller.h"
#include "customization/vehicle_mod.h"
#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "protocol/wire_client.h"
#include "server/rooms/room_server.h"
#include "shell/settings_keys.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using testing::EngineTest;

// A vehicle with three variants of one part group (and none of the others).
VehicleMod* MakeVehicle(const std::string& group, int id = 0, const std::string& name = "Mobil_0") {
  GameObject* car = GameObject::Create(name);
  GameObject* mods = GameObject::Create("Mods", car->transform());
  for (int i = 0; i < 3; ++i) GameObject::Create(group + "_" + std::to_string(i), mods->transform());
  auto* mod = car->AddComponent<VehicleMod>();
  mod->VehicleID = id;
  mod->LoadVariants();
  return mod;
}

// The variants shown, as their indices ("", "2", ...).
std::string Shown(VehicleMod* car, const std::string& group) {
  std::string out;
  for (int i = 0; i < 3; ++i)
    if (car->transform()->Find("Mods/" + group + "_" + std::to_string(i))->gameObject()->activeSelf())
      out += std::to_string(i);
  return out;
}

template <class Row>
Row* MakeRow(const std::string& group, int index) {
  GameObject* go = GameObject::Create(group + "Row_" + std::to_string(index));
  auto button = [&](const char* n) { return GameObject::Create(n, go->transform())->AddComponent<Button>(); };
  Ref<Button> t = button("Try"), w = button("Watch"), c = button("Cancel"), r = button("Remove");
  go->SetActive(false);
  auto* row = go->AddComponent<Row>();
  row->modKey = group;
  row->variantIndex = index;
  row->tryButton = t;
  row->watchAdButton = w;
  row->cancelButton = c;
  row->removeButton = r;
  go->SetActive(true);
  return row;
}

// L locked, P previewing, U unlocked, ? anything else.
template <class Row>
char State(Row* row) {
  const bool t = row->tryButton->gameObject()->activeSelf(), w = row->watchAdButton->gameObject()->activeSelf(),
             c = row->cancelButton->gameObject()->activeSelf(), r = row->removeButton->gameObject()->activeSelf();
  if (t && !w && !c && !r) return 'L';
  if (!t && w && c && !r) return 'P';
  if (!t && !w && !c && r) return 'U';
  return '?';
}

class GarageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ads::MobileAds::Reset();
    ads::MobileAds::Configure("latency=0.2");
  }
  void TearDown() override {
    EngineTest::TearDown();
    ads::MobileAds::Reset();
  }
  // The gateways with their first ads loaded.
  static void Gateways() {
    content::BuildRewardedGateways();
    RunFor(1.f, 0.05f);
  }
  // Watches the shown rewarded ad to its end, or closes it after a moment.
  static void Watch(bool toTheEnd) {
    RunFor(toTheEnd ? ads::kRewardDelay + 0.5f : 2.f, 0.05f);
    ASSERT_TRUE(Press("AdClose"));
    RunFor(0.5f, 0.05f);
  }
};

std::string Keys(const std::string& group) {
  std::string out;
  for (int i = 0; i < 3; ++i) {
    const std::string k = keys::PartUnlock(group, i, 0);
    out += StoredSettings::HasKey(k) ? std::to_string(StoredSettings::GetInt(k)) : "-";
  }
  const std::string sel = keys::PartSelected(group, 0);
  return out + " sel=" + (StoredSettings::HasKey(sel) ? std::to_string(StoredSettings::GetInt(sel)) : "none");
}

// One group's rows walked through the whole machine: preview, cancel, unlock through the ad
// (to the end, closed early), one unlock per group, remove. After each step: the row states,
// what the vehicle shows and what is stored.
TEST_F(GarageTest, PartRowsFollowTheVariantStateMachine) {
  Gateways();
  VehicleMod* car = MakeVehicle("Winch");
  std::vector<ModController*> rows;
  for (int i = 0; i < 3; ++i) rows.push_back(MakeRow<ModController>("Winch", i));
  LogCapture log;
  enum Op { Try, Cancel, WatchToTheEnd, WatchClosedEarly, Remove };
  struct Step {
    int row;
    Op op;
    const char* states;
    const char* shown;
    const char* stored;
  };
  const Step steps[] = {
      {0, Try, "PLL", "0", "--- sel=none"},
      {0, Cancel, "LLL", "", "--- sel=none"},  // nothing stored: the group is hidden again
      {2, Try, "LLP", "2", "--- sel=none"},
      {2, WatchToTheEnd, "LLU", "2", "--3 sel=2"},
      {0, Try, "PLL", "0", "--3 sel=2"},  // the owned row shows try until the next refresh
      {0, Cancel, "LLU", "2", "--3 sel=2"},  // back to the stored variant
      {0, Try, "PLL", "0", "--3 sel=2"},
      {0, WatchClosedEarly, "PLL", "0", "--3 sel=2"},  // no reward: nothing changes
      {0, WatchToTheEnd, "ULL", "0", "3-- sel=0"},  // one unlock per group
      {0, Remove, "LLL", "", "--- sel=0"},
  };
  for (const Step& s : steps) {
    ModController* row = rows[size_t(s.row)];
    switch (s.op) {
      case Try: row->TryVariant(); break;
      case Cancel: row->CancelPreview(); break;
      case WatchToTheEnd: row->WatchAdToUnlock(); Watch(true); break;
      case WatchClosedEarly: row->WatchAdToUnlock(); Watch(false); break;
      case Remove: row->RemoveVariant(); break;
    }
    const std::string states = {State(rows[0]), State(rows[1]), State(rows[2])};
    SCOPED_TRACE(::testing::Message() << "row " << s.row << " op " << int(s.op));
    EXPECT_EQ(states, s.states);
    EXPECT_EQ(Shown(car, "Winch"), s.shown);
    EXPECT_EQ(Keys("Winch"), s.stored);
  }
  EXPECT_TRUE(log.Contains("[ResetOtherVariants] Removed purchase for Winch_2"));
  EXPECT_TRUE(log.Contains("[CancelPreview] No unlocked variant. Hiding all Winch"));
  EXPECT_TRUE(log.Contains("[CancelPreview] Back to saved variant Winch_2"));
  EXPECT_TRUE(log.Contains("[RemoveVariant] Removed Winch_0"));

  // The removal left the selection at 0 with no unlock: the next vehicle forgets it.
  VehicleMod* next = MakeVehicle("Winch", 0, "Mobil_0b");
  EXPECT_FALSE(StoredSettings::HasKey(keys::PartSelected("Winch", 0)));
  EXPECT_EQ(Shown(next, "Winch"), "");
}

// No ad ready: the gateway's modal, the row keeps previewing. With ads switched off in the menu
// the unlock is granted at once.
TEST_F(GarageTest, WatchWithoutAnAdOrWithAdsSwitchedOff) {
  content::BuildRewardedGateways();  // no ad loaded yet
  Frames(1);
  VehicleMod* car = MakeVehicle("Snorkel");
  ModController* row = MakeRow<ModController>("Snorkel", 1);
  row->TryVariant();
  row->WatchAdToUnlock();
  EXPECT_TRUE(RewardedAnimation::Instance()->ModalAdsNotReady->activeSelf());
  EXPECT_EQ(State(row), 'P');
  EXPECT_EQ(Keys("Snorkel"), "--- sel=none");

  row->setupAds = true;
  row->WatchAdToUnlock();
  EXPECT_EQ(State(row), 'U');
  EXPECT_EQ(Keys("Snorkel"), "-3- sel=1");
  EXPECT_EQ(Shown(car, "Snorkel"), "1");
}

// What the vehicle applies when it is created, from the stored keys alone.
TEST_F(GarageTest, VehicleShowsWhatIsStoredForItsId) {
  // A fresh device: nothing shows, the plates keep their number.
  VehicleMod* fresh = MakeVehicle("FrontBumper", 4, "Mobil_4");
  EXPECT_EQ(Shown(fresh, "FrontBumper"), "");

  StoredSettings::SetInt(keys::PartUnlock("FrontBumper", 2, 5), 3);
  StoredSettings::SetInt(keys::PartSelected("FrontBumper", 5), 2);
  StoredSettings::SetInt(keys::PartSelected("Winch", 5), 1);  // its unlock is gone
  StoredSettings::SetString(keys::kUsername, "Budi");
  GameObject* car = GameObject::Create("Mobil_5");
  GameObject* mods = GameObject::Create("Mods", car->transform());
  for (int i = 0; i < 3; ++i) GameObject::Create("FrontBumper_" + std::to_string(i), mods->transform());
  // Something under Mods that is not one of the vehicle's part groups.
  GameObject* other = GameObject::Create("Lamp_0", mods->transform());
  other->SetActive(false);
  GameObject* plate = GameObject::Create("Plate", car->transform());
  Text* text = plate->AddComponent<Text>();
  car->SetActive(false);
  auto* mod = car->AddComponent<VehicleMod>();
  mod->VehicleID = 5;
  mod->plateFront = text;
  car->SetActive(true);
  mod->LoadVariants();  // the menu's path; play calls it at creation for its own vehicles
  EXPECT_EQ(Shown(mod, "FrontBumper"), "2");
  EXPECT_EQ(text->text, "Budi");
  EXPECT_FALSE(StoredSettings::HasKey(keys::PartSelected("Winch", 5))) << "old selection repaired";

  // Remote calls out of range change nothing; a removal of a variant not owned neither.
  mod->RPC_SetVariantState("FrontBumper", 12);
  mod->RPC_SetVariantState("FrontBumper", -1);
  EXPECT_EQ(Shown(mod, "FrontBumper"), "2");
  mod->RPC_SetVariantState("FrontBumper", 0);
  EXPECT_EQ(Shown(mod, "FrontBumper"), "0");
  // A group name from another player that the vehicle does not have reaches nothing.
  mod->RPC_SetVariantState("Lamp", 0);
  EXPECT_FALSE(other->activeSelf());
  mod->RemoveVariant("FrontBumper", 1);
  EXPECT_EQ(Shown(mod, "FrontBumper"), "0");
  EXPECT_EQ(StoredSettings::GetInt(keys::PartSelected("FrontBumper", 5)), 2);
  mod->RemoveVariant("FrontBumper", 2);
  EXPECT_FALSE(StoredSettings::HasKey(keys::PartUnlock("FrontBumper", 2, 5)));
  EXPECT_EQ(StoredSettings::GetInt(keys::PartSelected("FrontBumper", 5)), 0);
}

// A long display name is drawn smaller to stay on its plate; a short one keeps the plate's size.
TEST_F(GarageTest, APlateFitsTheNameOnIt) {
  for (const char* name : {"Budi", "Bartholomew Pelangi Putra Wijaya"}) {
    StoredSettings::SetString(keys::kUsername, name);
    GameObject* car = GameObject::Create(std::string("Mobil_") + name);
    GameObject* canvas = Widgets::CreateCanvas("PlateFrontText", 0, RenderMode::WorldSpace);
    canvas->transform()->SetParent(car->transform(), false);
    canvas->GetComponent<RectTransform>()->sizeDelta = {200.f, 44.f};
    Text* text = Widgets::CreateText("Text", canvas->transform(), "B 1234 PT", 30);
    car->SetActive(false);
    auto* mod = car->AddComponent<VehicleMod>();
    mod->plateFront = text;
    car->SetActive(true);
    mod->LoadVariants();
    EXPECT_EQ(text->text, name);
    EXPECT_LE(text->preferredWidth(), 200.f) << name;
    EXPECT_EQ(text->fontSize == 30, std::string(name) == "Budi") << name << " at " << text->fontSize;
  }
}

// Frames: keys without a vehicle id, a sprite on four corners, the clear picture back on removal.
TEST_F(GarageTest, FrameRowsPutTheirSpriteOnTheFourCorners) {
  std::vector<std::shared_ptr<Sprite>> sprites;
  for (int i = 0; i < 3; ++i) {
    sprites.push_back(Sprite::FromTexture(std::make_shared<Texture2D>(2, 2), "F" + std::to_string(i)));
    Resources::Register<Sprite>("Frame/" + std::to_string(i), sprites.back());
  }
  auto clear = Sprite::FromTexture(std::make_shared<Texture2D>(2, 2, Color(0.f)), "Clear");
  auto makeManager = [&] {
    GameObject* go = GameObject::Create("Frames");
    go->SetActive(false);
    auto* m = go->AddComponent<ImageModManager>();
    for (Ref<Image>* img : {&m->AtasKiri, &m->AtasKanan, &m->BawahKiri, &m->BawahKanan}) {
      *img = GameObject::Create("Corner", go->transform())->AddComponent<Image>();
      (*img)->sprite = clear;
    }
    go->SetActive(true);
    return m;
  };
  ImageModManager* manager = makeManager();
  std::vector<ImageModController*> rows;
  for (int i = 0; i < 3; ++i) rows.push_back(MakeRow<ImageModController>("Frame", i));
  auto corners = [&](ImageModManager* m) {
    std::string out;
    for (Ref<Image>* img : {&m->AtasKiri, &m->AtasKanan, &m->BawahKiri, &m->BawahKanan})
      out += (*img)->sprite ? (*img)->sprite->name + " " : "- ";
    return out;
  };
  StoredSettings::SetInt(keys::Frame(2), 7);  // a stale value: the unlock deletes it unread
  rows[1]->TryVariant();
  EXPECT_EQ(corners(manager), "F1 F1 F1 F1 ");
  rows[1]->CancelPreview();
  EXPECT_EQ(corners(manager), "Clear Clear Clear Clear ");
  rows[1]->setupAds = true;
  rows[1]->TryVariant();
  rows[1]->WatchAdToUnlock();
  EXPECT_EQ(StoredSettings::GetInt(keys::Frame(1)), 3);
  EXPECT_EQ(StoredSettings::GetInt(keys::kFrameSelected), 1);
  EXPECT_FALSE(StoredSettings::HasKey(keys::Frame(2)));
  EXPECT_EQ(std::string{State(rows[0])} + State(rows[1]) + State(rows[2]), "LUL");

  // The next scene's manager shows the stored frame from the start.
  Destroy(manager->gameObject());
  Frames(1);
  LogCapture log;
  ImageModManager* next = makeManager();
  EXPECT_EQ(ImageModManager::Instance(), next);
  EXPECT_EQ(corners(next), "F1 F1 F1 F1 ");
  EXPECT_TRUE(log.Contains("[ImageModManager] Loaded saved frame Frame_1"));
  // A second manager while one lives goes away.
  ImageModManager* copy = makeManager();
  Frames(1);
  EXPECT_EQ(ImageModManager::Instance(), next);
  EXPECT_NE(ImageModManager::Instance(), copy);

  rows[1]->RemoveVariant();
  EXPECT_EQ(StoredSettings::GetInt(keys::kFrameSelected), -1);
  EXPECT_FALSE(StoredSettings::HasKey(keys::Frame(1)));
}

// Ready-made liveries: a button's number from its name, the preview, the take through the ad,
// which forgets a livery file.
TEST_F(GarageTest, ReadyMadeLiveryPreviewAndTake) {
  std::vector<std::shared_ptr<Texture2D>> designs;
  for (int i = 0; i < 5; ++i) {
    designs.push_back(std::make_shared<Texture2D>(2, 2));
    designs.back()->name = "D" + std::to_string(i);
    Resources::Register<Texture2D>("Livery/" + std::to_string(i + 1), designs.back());
  }
  auto body = std::make_shared<Material>(), glass = std::make_shared<Material>();
  auto own = std::make_shared<Texture2D>(2, 2);
  GameObject* modal = GameObject::Create("LiveryReadyModal");
  modal->SetActive(false);
  auto* m = GameObject::Create("Livery")->AddComponent<LiveryReadyManager>();
  m->VehicleID = 0;
  m->LiveryReadyModal = modal;
  m->vehicleBody = {body};
  m->vehicleGlass = {glass};
  m->vehicleLivery = {own};
  GameObject* b = GameObject::Create("Animation (5)");
  auto* button = b->AddComponent<ChangeLivery>();
  button->liveryReadyManager = m;
  button->LiveryIDText = GameObject::Create("Label", b->transform())->AddComponent<Text>();
  Frames(1);
  EXPECT_EQ(button->LiveryID, 4);
  EXPECT_EQ(button->LiveryIDText->text, "5");

  button->TombolChangeLivery();
  EXPECT_EQ(body->mainTexture, designs[4]);
  EXPECT_EQ(glass->mainTexture, own);
  EXPECT_TRUE(modal->activeSelf());
  m->ResetLiveryPreview();  // nothing stored: design 0, as the garage has always done
  EXPECT_EQ(body->mainTexture, designs[0]);

  StoredSettings::SetString(keys::Livery(0), "/somewhere/paint.png");
  button->TombolChangeLivery();
  Gateways();
  m->TombolRewardedLiveryReady();
  EXPECT_FALSE(StoredSettings::HasKey(keys::Livery(0))) << "the file is forgotten before the ad";
  EXPECT_FALSE(StoredSettings::HasKey(keys::LiveryReady(0)));
  Watch(true);
  EXPECT_EQ(StoredSettings::GetInt(keys::LiveryReady(0)), 4);
  EXPECT_FALSE(modal->activeSelf());
}

// ---- livery files -------------------------------------------------------------------------------

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}
// zlib data in stored (uncompressed) blocks.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.insert(z.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = (b << 16) | a;
  z.insert(z.end(), {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)});
  return z;
}

uint32_t Be32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  uint32_t n = Be32(uint32_t(data.size()));
  out.insert(out.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 4);
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  uint32_t crc = Be32(Crc32(body.data(), body.size()));
  out.insert(out.end(), reinterpret_cast<uint8_t*>(&crc), reinterpret_cast<uint8_t*>(&crc) + 4);
}
// An RGB PNG of one colour; with pixels false only the header is real (the picture is cut off).
std::vector<uint8_t> Png(uint32_t w, uint32_t h, bool pixels = true) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr(13, 0);
  uint32_t bw = Be32(w), bh = Be32(h);
  std::memcpy(ihdr.data(), &bw, 4);
  std::memcpy(ihdr.data() + 4, &bh, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  Chunk(out, "IHDR", ihdr);
  std::vector<uint8_t> raw;
  if (pixels)
    for (uint32_t y = 0; y < h; ++y) {
      raw.push_back(0);
      for (uint32_t x = 0; x < w; ++x) raw.insert(raw.end(), {200, 30, 40});
    }
  else
    raw.assign(64, 0);
  Chunk(out, "IDAT", Stored(raw));
  Chunk(out, "IEND", {});
  return out;
}

TEST_F(GarageTest, LiveryFilesAreHeldToTheirLimits) {
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = data_.path() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  };
  const std::string text = "not a picture at all";
  std::vector<uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
  bmp.resize(58, 0);
  struct Case {
    const char* what;
    std::string path;
    LiveryFileResult result;
    int width;
  };
  const Case cases[] = {
      {"a good PNG", write("good.png", Png(8, 4)), LiveryFileResult::Loaded, 8},
      {"the widest allowed", write("wide.png", Png(4096, 1)), LiveryFileResult::Loaded, 4096},
      {"one pixel too wide", write("wider.png", Png(4097, 1)), LiveryFileResult::Undecodable, 0},
      {"a 20000x20000 header", write("huge.png", Png(20000, 20000, false)), LiveryFileResult::Undecodable, 0},
      {"a text file named .png", write("text.png", std::vector<uint8_t>(text.begin(), text.end())),
       LiveryFileResult::Undecodable, 0},
      {"a picture that is neither PNG nor JPEG", write("one.bmp", bmp), LiveryFileResult::Undecodable, 0},
      {"an empty file", write("empty.png", {}), LiveryFileResult::Undecodable, 0},
      {"a missing file", data_.path() + "/nothing.png", LiveryFileResult::NotFound, 0},
      {"a folder", data_.path(), LiveryFileResult::NotFound, 0},
  };
  for (const Case& c : cases) {
    Texture2D tex(2, 2);
    EXPECT_EQ(LoadLiveryFile(c.path, tex), c.result) << c.what;
    EXPECT_EQ(tex.width(), c.width ? c.width : 2) << c.what << ": unchanged on failure";
  }
  {  // bigger than 16 MB: refused before it is read
    std::string path = data_.path() + "/big.png";
    std::vector<uint8_t> png = Png(2, 2);
    png.resize(kMaxLiveryFileBytes + 1, 0);
    write("big.png", png);
    Texture2D tex(2, 2);
    EXPECT_EQ(LoadLiveryFile(path, tex), LiveryFileResult::Undecodable);
  }

  // On the vehicle: the file paints body and glass; a failure logs and changes nothing.
  auto body = std::make_shared<Material>(), glass = std::make_shared<Material>();
  auto makeCar = [&](const std::string& path) {
    StoredSettings::SetString(keys::Livery(0), path);
    GameObject* car = GameObject::Create("Mobil_0");
    car->SetActive(false);
    auto* mod = car->AddComponent<VehicleMod>();
    mod->materialBody = body;
    mod->materialGlass = glass;
    car->SetActive(true);
    return mod;
  };
  LogCapture log;
  makeCar(data_.path() + "/nothing.png");
  EXPECT_TRUE(log.Contains("File not found"));
  makeCar(data_.path() + "/huge.png");
  EXPECT_TRUE(log.Contains("Failed to load texture from file."));
  EXPECT_EQ(body->mainTexture, nullptr);
  makeCar(data_.path() + "/good.png");
  ASSERT_NE(body->mainTexture, nullptr);
  EXPECT_EQ(body->mainTexture->width(), 8);
  EXPECT_EQ(glass->mainTexture, body->mainTexture);
}

// The garage's own fields: a picture file and a rim colour code from the player. What cannot be
// used is refused with a message and stores nothing.
TEST_F(GarageTest, GarageFieldsRefuseAFileOrColourCodeThatCannotBeUsed) {
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  auto* view = GameObject::Create("GarageView")->AddComponent<GarageView>();
  view->LiveryFileInput = Widgets::CreateInputField("LiveryFileInput", canvas->transform(), "");
  view->RimsColorInput = Widgets::CreateInputField("RimsColorInput", canvas->transform(), "");
  view->GarageMessage = Widgets::CreateText("GarageMessage", canvas->transform(), "");
  const std::string good = data_.path() + "/paint.png", text = data_.path() + "/notes.png";
  const std::vector<uint8_t> png = Png(8, 4);
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  std::ofstream(text) << "not a picture";
  struct Case {
    const char* what;
    std::string path;
    bool stored;
  } cases[] = {{"a missing file", data_.path() + "/none.png", false},
               {"a text file named .png", text, false},
               {"a folder", data_.path(), false},
               {"an empty field", "", false},
               {"a real PNG", good, true}};
  for (const Case& c : cases) {
    StoredSettings::DeleteKey(keys::Livery(0));
    view->GarageMessage->text.clear();
    view->LiveryFileInput->text = c.path;
    view->TombolLiveryFile();
    EXPECT_EQ(StoredSettings::HasKey(keys::Livery(0)), c.stored) << c.what;
    EXPECT_FALSE(view->GarageMessage->text.empty()) << c.what << ": the player is told";
  }
  EXPECT_EQ(StoredSettings::GetString(keys::Livery(0)), good);

  for (const char* code : {"7C7C7C", "#12345", "#GGGGGG", ""}) {
    view->GarageMessage->text.clear();
    view->RimsColorInput->text = code;
    view->TombolRimsColor();
    EXPECT_FALSE(StoredSettings::HasKey(keys::RimsColor(0))) << code;
    EXPECT_FALSE(view->GarageMessage->text.empty()) << code;
  }
  view->RimsColorInput->text = "#D4AF37";
  view->TombolRimsColor();
  EXPECT_EQ(StoredSettings::GetString(keys::RimsColor(0)), "#D4AF37");
  view->TombolModelRims(99);
  EXPECT_FALSE(StoredSettings::HasKey(keys::ModelRims(0)));
}

// ---- online -------------------------------------------------------------------------------------

// The owner's start, as a player who joins later receives it: livery, part groups in their
// order, rim colour, rim model; nothing in the menu and nothing offline.
TEST_F(GarageTest, LateJoinerReceivesTheOwnersChoicesInOrder) {
  rooms::RoomServerSettings settings;
  settings.allowGuests = true;  // bare test clients carry no connect token
  settings.host = "127.0.0.1";
  settings.port = 0;
  rooms::RoomServer server;
  ASSERT_TRUE(server.Start(settings));
  Network::SetServerAddress(server.address());
  SceneManager::Register("Play", [] {});
  ASSERT_TRUE(SceneManager::LoadScene("Play"));
  Frames(1);
  Network::RegisterTemplate(Template{"Kendaraan", [](GameObject& root) {
    root.AddComponent<NetworkView>();
    GameObject* mods = GameObject::Create("Mods", root.transform());
    for (const char* v : {"FrontBumper_3", "Winch_0"}) GameObject::Create(v, mods->transform());
    root.AddComponent<VehicleMod>()->VehicleID = 0;
  }});
  StoredSettings::SetString(keys::kGameType, keys::kOnline);
  StoredSettings::SetInt(keys::LiveryReady(0), 2);
  StoredSettings::SetInt(keys::PartUnlock("Winch", 0, 0), 1);  // kept but not owned: still sent
  StoredSettings::SetInt(keys::PartSelected("Winch", 0), 0);
  StoredSettings::SetInt(keys::PartUnlock("FrontBumper", 3, 0), 3);
  StoredSettings::SetInt(keys::PartSelected("FrontBumper", 0), 3);
  StoredSettings::SetInt(keys::PartSelected("Snorkel", 0), 4);  // not owned: not sent
  StoredSettings::SetString(keys::RimsColor(0), "#FF0000");

  auto pump = [&](const std::function<bool()>& until, std::vector<std::unique_ptr<wire::WireClient>>& wires) {
    // Bounded in wall time: the service answers in real time, whatever the frame rate.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      Engine::StepFrame(1.f / 60.f);
      for (auto& w : wires) w->Poll(1);
      if (until()) return true;
    }
    return false;
  };
  std::vector<std::unique_ptr<wire::WireClient>> wires;
  bool joined = false;
  Subscription sub = Network::Events().JoinedRoom.Subscribe([&] { joined = true; });
  ASSERT_TRUE(Network::ConnectUsingSettings());
  ASSERT_TRUE(pump([] { return Network::IsConnectedAndReady(); }, wires));
  ASSERT_TRUE(Network::CreateRoom("Garasi"));
  ASSERT_TRUE(pump([&] { return joined; }, wires));
  GameObject* car = Network::Instantiate("Kendaraan", glm::vec3(0.f), glm::quat(1, 0, 0, 0));
  ASSERT_NE(car, nullptr);
  const int view = car->GetComponent<NetworkView>()->viewId();
  Frames(3);

  wires.push_back(std::make_unique<wire::WireClient>());
  wire::WireClient& late = *wires.back();
  ASSERT_TRUE(late.Connect("127.0.0.1", server.port(), "Citra"));
  late.JoinRoom("Garasi");
  ASSERT_TRUE(late.AwaitJoined());
  std::vector<std::string> calls;
  ASSERT_TRUE(pump([&] {
    for (auto& m : late.Take(wire::Msg::Rpc)) {
      auto r = m.reader();
      r.VarU();
      if (int(r.VarU()) != view) continue;
      std::string call = r.Str(64);
      std::vector<NetValue> args;
      r.Values(args, 8, 64);
      for (const NetValue& a : args) {
        if (auto* i = std::get_if<int32_t>(&a)) call += " " + std::to_string(*i);
        if (auto* s = std::get_if<std::string>(&a)) call += " " + *s;
      }
      calls.push_back(call);
    }
    return calls.size() >= 5;
  }, wires)) << calls.size();
  EXPECT_EQ(calls, (std::vector<std::string>{"RPC_SetLiveryNumber 2", "RPC_SetVariantState FrontBumper 3",
                                             "RPC_SetVariantState Winch 0", "RimsColor #FF0000",
                                             "RPC_SetRims_Default"}));
  Network::Disconnect();
  wires.clear();
  server.Stop();
  Network::SetServerAddress("");
}

}  // namespace
}  // namespace pelangi
