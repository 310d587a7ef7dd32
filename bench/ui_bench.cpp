// Cost of the interface per frame: pointer dispatch and layout (every frame, also headless) and
// building the draw lists (drawn frames only), for a menu-sized screen of about 100 widgets.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine.h"
#include "platform/engine/ui/ui_bridge.h"

namespace pelangi {
namespace {

// 40 buttons with labels, 20 texts, a 30-row scroll list and a radial ring: ~130 graphics.
void BuildMenu() {
  Engine::Reset();
  Input::Reset();
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  for (int i = 0; i < 40; ++i) {
    Button* b = Widgets::CreateButton("TombolVehicles_" + std::to_string(i), canvas->transform(), "Vehicle " + std::to_string(i));
    b->rectTransform()->SetRect({0.f, 1.f}, {90.f + (i % 8) * 150.f, -40.f - (i / 8) * 60.f}, {140.f, 50.f});
  }
  for (int i = 0; i < 20; ++i) {
    Text* t = Widgets::CreateText("Label" + std::to_string(i), canvas->transform(),
                                  "<color=#F54A94>Player " + std::to_string(i) + " : </color>a chat line that wraps", 18,
                                  TextAnchor::UpperLeft);
    t->rectTransform()->SetRect({1.f, 0.f}, {-200.f, 30.f + i * 20.f}, {380.f, 40.f});
  }
  ScrollRect* list = Widgets::CreateScrollView("RoomList", canvas->transform());
  list->rectTransform()->SetRect({0.5f, 0.f}, {0.f, 200.f}, {400.f, 300.f});
  for (int i = 0; i < 30; ++i) {
    Button* row = Widgets::CreateButton("Room" + std::to_string(i), list->content->transform(), "Room " + std::to_string(i));
    row->gameObject()->AddComponent<LayoutElement>()->preferredHeight = 44.f;
  }
  Image* ring = Widgets::CreateImage("Ring", canvas->transform());
  ring->type = ImageType::Filled;
  ring->fillAmount = 0.4f;
  Engine::StepFrame(1.f / 60.f);
}

void BM_HeadlessFrame(benchmark::State& state) {
  BuildMenu();
  for (auto _ : state) Engine::StepFrame(1.f / 60.f);
  Engine::Reset();
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

void BM_BuildDrawLists(benchmark::State& state) {
  BuildMenu();
  std::vector<const UiDrawList*> lists;
  for (auto _ : state) {
    lists.clear();
    BuildInterfaceDrawLists(lists);
    benchmark::DoNotOptimize(lists.data());
  }
  size_t verts = 0;
  for (auto* l : lists) verts += l->vertices.size();
  state.counters["vertices"] = double(verts);
  Engine::Reset();
}
BENCHMARK(BM_BuildDrawLists)->Unit(benchmark::kMicrosecond);

// A chat history of 200 wrapped lines in one text under a scroll view, and one line added per
// frame: the cost that grows with a long online session.
void BM_ChatHistoryFrame(benchmark::State& state) {
  Engine::Reset();
  Input::Reset();
  GameObject* canvas = Widgets::CreateCanvas("Canvas");
  ScrollRect* chat = Widgets::CreateScrollView("Chat", canvas->transform());
  chat->rectTransform()->SetRect({0.f, 0.f}, {220.f, 200.f}, {420.f, 300.f});
  Text* history = Widgets::CreateText("TextChat", chat->content->transform(), "", 18, TextAnchor::UpperLeft);
  for (int i = 0; i < 200; ++i)
    history->text += "<color=#FD5700>Player" + std::to_string(i % 16) +
                     " : </color><color=#000000>see you at the school gate after class</color>\n";
  Engine::StepFrame(1.f / 60.f);
  std::vector<const UiDrawList*> lists;
  int n = 0;
  for (auto _ : state) {
    if (state.range(0) && ++n % 60 == 0) history->text += "<color=#FD5700>Ana : </color>halo\n";
    Engine::StepFrame(1.f / 60.f);
    lists.clear();
    BuildInterfaceDrawLists(lists);
  }
  Engine::Reset();
}
BENCHMARK(BM_ChatHistoryFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelangi
