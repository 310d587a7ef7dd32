/*
 * Builds the program's shared pictures, sounds, meshes and templates in code and files each under
 * a resource path. RegisterAssets starts the sounds and the cards as background tasks, makes and
 * registers the rest on the calling thread, and collects the task results when it needs them. The
 * tasks only return data; what they made is registered here on the calling thread.
 */
#include "content/assets/assets.h"

#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include "content/assets/cards.h"
#include "content/assets/frames.h"
#include "content/assets/liveries.h"
#include "content/assets/meshes.h"
#include "content/assets/rims.h"
#include "content/assets/sounds.h"
#include "content/assets/textures.h"
#include "content/assets/theme.h"
#include "content/templates/characters.h"
#include "content/templates/vehicles.h"
#include "platform/engine.h"
#include "shell/ui_theme.h"

namespace pelangi::content {

void RegisterAssets() {
  auto start = std::chrono::steady_clock::now();
  // The sounds are the longest job and touch nothing shared, so they are made on a worker
  // while the pictures, meshes and students are made here (run here instead if no thread starts).
  auto sounds = std::async(std::launch::async | std::launch::deferred, [] { return MakeSounds(); });
  // The greeting cards are the other long job: two workers paint every other card each.
  auto cardsEven = std::async(std::launch::async | std::launch::deferred, [] { return PaintCards(0, 2); });
  auto cardsOdd = std::async(std::launch::async | std::launch::deferred, [] { return PaintCards(1, 2); });
  Resources::Register<Sprite>("UI/Panel", PanelSprite(64, 16.f, Color(1.f)));
  Resources::Register<Sprite>(
      "UI/PanelBorder", PanelSprite(64, 16.f, Color(1.f), 4.f, Color(0.72f, 0.72f, 0.72f, 1.f)));
  Resources::Register<Sprite>("UI/Button", ButtonSprite());
  Resources::Register<Sprite>("UI/Pill", PillSprite());
  Resources::Register<Sprite>("UI/Circle", CircleSprite(256));
  Resources::Register<Sprite>("UI/Ring", RingSprite(256, 28.f));
  Resources::Register<Sprite>(
      "UI/White", Sprite::FromTexture(std::make_shared<Texture2D>(4, 4, Color(1.f)), "White"));
  // Icon::Count serves as the end of the list, so the icon values have to run from 0 without gaps
  // for the cast to name each one.
  for (int i = 0; i < int(Icon::Count); ++i)
    Resources::Register<Sprite>(std::string("UI/Icons/") + IconName(Icon(i)), IconSprite(Icon(i)));
  auto sky =
      VerticalGradient(4, 256, Color(0.36f, 0.62f, 0.95f, 1.f), Color(0.85f, 0.93f, 1.f, 1.f));
  sky->name = "Sky";
  Resources::Register<Texture2D>("UI/Gradient/Sky", sky);
  Resources::Register<Texture2D>(
      "UI/Stripes", Stripes(64, 64, Color(1.f), Color(0.86f, 0.1f, 0.12f, 1.f), 8, true, true));
  Resources::Register<UIThemeConfig>("UIThemeConfig", MakeUIThemeConfig());
  RegisterMeshes();
  {
    // get() waits for a worker, or paints here if the task was deferred. The two halves are then
    // interleaved back into index order, as RegisterCards expects: with 5 cards, even holds 0, 2,
    // 4 and odd holds 1, 3, so the size check on odd stops it being read a third time.
    std::vector<std::shared_ptr<Sprite>> even = cardsEven.get(), odd = cardsOdd.get(), cards;
    for (size_t i = 0; i < even.size(); ++i) {
      cards.push_back(even[i]);
      if (i < odd.size()) cards.push_back(odd[i]);
    }
    RegisterCards(cards);
  }
  RegisterLiveries();
  RegisterRims();
  RegisterFrames();
  RegisterCharacters();
  RegisterVehicles();
  for (auto& [path, clip] : sounds.get()) Resources::Register<AudioClip>(path, clip);
  // Measured after the last get(), so the figure includes any time spent waiting for the workers,
  // not the sum of all the work.
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  Log::Message(Format("Generated content in {0} ms", int(std::lround(ms))));
}

}  // namespace pelangi::content
