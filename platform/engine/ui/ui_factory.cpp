// Building common widgets in code (scene builders and tests).
#include "platform/engine/ui/ui_internal.h"

namespace pelangi::Widgets {

namespace {
// Reuses a rectangle the object already has, so calling it twice adds only one.
RectTransform* MakeRect(GameObject* go) {
  auto* rt = go->GetComponent<RectTransform>();
  return rt ? rt : go->AddComponent<RectTransform>();
}
}  // namespace

GameObject* CreateCanvas(const std::string& name, int sortOrder, RenderMode mode) {
  GameObject* go = GameObject::Create(name);
  MakeRect(go);
  auto* c = go->AddComponent<Canvas>();
  c->sortOrder = sortOrder;
  c->renderMode = mode;
  return go;
}

// The rectangle is added before a caller attaches a graphic, so Graphic::OnEnable finds it and
// adds none of its own.
GameObject* CreateRect(const std::string& name, Transform* parent) {
  GameObject* go = GameObject::Create(name, parent);
  MakeRect(go);
  return go;
}

Image* CreateImage(const std::string& name, Transform* parent, const Color& color, std::shared_ptr<Sprite> sprite) {
  GameObject* go = CreateRect(name, parent);
  auto* img = go->AddComponent<Image>();
  img->color = color;
  img->sprite = std::move(sprite);
  return img;
}

Text* CreateText(const std::string& name, Transform* parent, const std::string& text, int fontSize,
                 TextAnchor alignment, const Color& color) {
  GameObject* go = CreateRect(name, parent);
  auto* t = go->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->alignment = alignment;
  t->color = color;
  t->raycastTarget = false;  // labels let touches through to what they sit on
  return t;
}

// Image and Button share one object, and the label is a child stretched over it, so resizing the
// button's rectangle resizes the label's area too.
Button* CreateButton(const std::string& name, Transform* parent, const std::string& label, const Color& color) {
  Image* img = CreateImage(name, parent, color);
  img->rectTransform()->sizeDelta = glm::vec2(160.f, 48.f);
  auto* b = img->gameObject()->AddComponent<Button>();
  b->targetGraphic = img;
  Text* t = CreateText("Text", img->transform(), label, 24, TextAnchor::MiddleCenter, Color(0.1f, 0.1f, 0.1f, 1.f));
  t->rectTransform()->SetFullStretch();
  return b;
}

InputField* CreateInputField(const std::string& name, Transform* parent, const std::string& placeholder,
                             int fontSize) {
  Image* bg = CreateImage(name, parent, Color(1.f));
  bg->rectTransform()->sizeDelta = glm::vec2(320.f, 48.f);
  auto* f = bg->gameObject()->AddComponent<InputField>();
  f->targetGraphic = bg;
  Text* ph = CreateText("Placeholder", bg->transform(), placeholder, fontSize, TextAnchor::MiddleLeft,
                        Color(0.5f, 0.5f, 0.5f, 1.f));
  ph->rectTransform()->SetFullStretch();
  // Insets the text by 10 units at the sides and 4 above and below: a 320 by 48 field leaves 300
  // by 40. The typed text below uses the same insets, so both start at the same place.
  ph->rectTransform()->SetOffsets({10.f, 4.f}, {-10.f, -4.f});
  Text* tx = CreateText("Text", bg->transform(), "", fontSize, TextAnchor::MiddleLeft, Color(0.1f, 0.1f, 0.1f, 1.f));
  tx->rectTransform()->SetFullStretch();
  tx->rectTransform()->SetOffsets({10.f, 4.f}, {-10.f, -4.f});
  // Typed tags must show as plain characters, and the next line keeps a long entry on one line
  // instead of wrapping it.
  tx->supportRichText = false;
  tx->horizontalOverflow = HorizontalWrapMode::Overflow;
  f->textComponent = tx;
  f->placeholder = ph;
  return f;
}

// Builds three nested objects: the background with the ScrollRect, a viewport that masks, and the
// content that moves inside it. Callers add their rows under content.
ScrollRect* CreateScrollView(const std::string& name, Transform* parent) {
  Image* bg = CreateImage(name, parent, Color(1.f, 1.f, 1.f, 0.4f));
  bg->rectTransform()->sizeDelta = glm::vec2(400.f, 300.f);
  auto* sr = bg->gameObject()->AddComponent<ScrollRect>();
  GameObject* viewport = CreateRect("Viewport", bg->transform());
  auto* vrt = viewport->GetComponent<RectTransform>();
  vrt->SetFullStretch();
  viewport->AddComponent<RectMask2D>();
  GameObject* content = CreateRect("Content", viewport->transform());
  auto* crt = content->GetComponent<RectTransform>();
  // Anchored across the viewport's top edge with the pivot there, so a zero width delta means the
  // viewport's full width and added height grows downwards.
  crt->anchorMin = glm::vec2(0.f, 1.f);
  crt->anchorMax = glm::vec2(1.f, 1.f);
  crt->pivot = glm::vec2(0.5f, 1.f);
  crt->anchoredPosition = glm::vec2(0.f);
  crt->sizeDelta = glm::vec2(0.f, 0.f);
  auto* lg = content->AddComponent<VerticalLayoutGroup>();
  lg->childControlHeight = true;
  lg->childForceExpandHeight = false;
  // Takes the content's height from the layout group's preferred height, so it follows the rows
  // and the zero set above is just a start.
  auto* fit = content->AddComponent<ContentSizeFitter>();
  fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  sr->content = crt;
  sr->viewport = vrt;
  return sr;
}

}  // namespace pelangi::Widgets
