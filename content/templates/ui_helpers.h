// Small helpers for building the game's screens in code.
#pragma once
#include <functional>
#include <string>

#include "platform/engine.h"

namespace pelangi::content {

inline const Color kInk{0.13f, 0.13f, 0.2f, 1.f};
inline const Color kWhite{1.f, 1.f, 1.f, 1.f};
inline const Color kSky{0.36f, 0.62f, 0.95f, 1.f};
inline const Color kSun{1.f, 0.78f, 0.2f, 1.f};
inline const Color kGrass{0.42f, 0.78f, 0.36f, 1.f};
inline const Color kRose{0.95f, 0.38f, 0.45f, 1.f};

inline RectTransform* RT(GameObject* go) { return go->GetComponent<RectTransform>(); }
inline RectTransform* RT(Component* c) { return c->GetComponent<RectTransform>(); }

// Anchors and pivot at anchor, offset pos from it, in reference pixels.
void Place(RectTransform* rt, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size);
// A rounded button with a bold label, wired to onClick.
Button* MakeButton(const std::string& name, Transform* parent, const std::string& label,
                   glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, const Color& color,
                   std::function<void()> onClick, int fontSize = 28);
// A full-screen image.
GameObject* FullPanel(const std::string& name, Transform* parent, const Color& color);

}  // namespace pelangi::content
