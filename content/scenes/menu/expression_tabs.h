// The showroom's dance and card tabs: a dance list whose rows preview, unlock and remove each
// dance on the student on the stand, and a grid of greeting cards to preview and unlock.
#pragma once

#include "platform/engine.h"

namespace pelangi::content {

// Opens one of the two side panels at a time (or closes it again).
class ShowroomTabs : public Behaviour {
 public:
  Ref<GameObject> Animation;     // the dance panel
  Ref<GameObject> GreatingCard;  // the card panel

  void TombolDances();
  void TombolCards();
  void TombolCloseTabs();
};

// Adds the two tab buttons and their panels to the showroom page.
ShowroomTabs* BuildExpressionTabs(Transform* garagePanel);

// The panels alone, for any page that shows a student.
GameObject* BuildDancePanel(Transform* parent, ShowroomTabs* tabs);
GameObject* BuildCardPanel(Transform* parent, ShowroomTabs* tabs);

}  // namespace pelangi::content
