#include "content/templates/ui_helpers.h"

namespace pelangi::content {

void Place(RectTransform* rt, glm::vec2 anchor, glm::vec2 pos, glm::vec2 size) {
  rt->SetRect(anchor, pos, size, anchor);
}

Button* MakeButton(const std::string& name, Transform* parent, const std::string& label,
                   glm::vec2 anchor, glm::vec2 pos, glm::vec2 size, const Color& color,
                   std::function<void()> onClick, int fontSize) {
  Button* b = Widgets::CreateButton(name, parent, label, color);
  Place(RT(b), anchor, pos, size);
  if (auto* img = b->GetComponent<Image>()) {
    img->sprite = Resources::Load<Sprite>("UI/Button");
    img->type = img->sprite ? ImageType::Sliced : ImageType::Simple;
  }
  if (Transform* t = b->transform()->Find("Text"))
    if (auto* text = t->gameObject()->GetComponent<Text>()) {
      text->fontSize = fontSize;
      text->fontStyle = FontStyle::Bold;
      text->color = kInk;
    }
  b->onClick.AddListener(std::move(onClick));
  return b;
}

GameObject* FullPanel(const std::string& name, Transform* parent, const Color& color) {
  Image* img = Widgets::CreateImage(name, parent, color);
  RT(img)->SetFullStretch();
  return img->gameObject();
}

}  // namespace pelangi::content
