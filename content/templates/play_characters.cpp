/*
 * Turns a plain student template into a walking one by running the student's build and then adding
 * physics, sound, control and display components to the same root. The height is read once when
 * the template is made and sizes both the capsule and the card's position.
 */
#include "content/templates/play_characters.h"

#include "character/character_controller.h"
#include "character/character_manager.h"
#include "character/character_sensor.h"
#include "content/templates/card_display.h"
#include "content/templates/characters.h"
#include "content/scenes/play/minimap.h"

namespace pelangi::content {

Template PlayCharacterTemplate(int index) {
  Template student = StudentTemplate(index);
  const float height = Student(index).height;
  return Template{student.name, [student, height](GameObject& root) {
                    student.build(root);
                    LayerMask::SetLayerName(kPlayerLayer, "Player");
                    root.tag = "Player";
                    root.layer = kPlayerLayer;
                    auto* body = root.AddComponent<Rigidbody>();
                    body->SetMass(50.f);
                    // Physics may push the body but not turn it, so a collision cannot tip the
                    // student over.
                    body->SetFreezeRotation(true);
                    auto* capsule = root.AddComponent<CapsuleCollider>();
                    capsule->SetRadius(0.28f);
                    capsule->SetHeight(height);
                    // The root is at the feet, so the centre is raised by half the height: a 1.5 m
                    // student gets a capsule centred at 0.75 m that spans 0 to 1.5 m.
                    capsule->SetCenter(glm::vec3(0.f, height * 0.5f, 0.f));
                    capsule->SetFriction(0.f);  // slides along walls instead of sticking
                    auto* steps = root.AddComponent<AudioSource>();
                    steps->playOnAwake = false;
                    steps->loop = false;
                    steps->volume = 0.7f;
                    auto* controller = root.AddComponent<CharacterController>();
                    controller->m_StepInterval = 0.55f;
                    controller->m_FootstepSounds = Resources::LoadAll<AudioClip>("Sounds/Footstep");
                    root.AddComponent<CharacterInput>();
                    root.AddComponent<CharacterManager>();
                    // Comes after the CharacterManager is added, because the card display hooks
                    // itself up to the manager it finds on the root.
                    AddCardDisplay(root, OverTheHead(height));
                    root.AddComponent<CharacterSensor>();
                    // Other players on the minimap (one's own hides under the centre arrow).
                    AddMapMarker(&root, "OtherPlayer", 20.f);
                  }};
}

std::vector<Template> PlayCharacterTemplates() {
  std::vector<Template> out;
  for (int i = 0; i < StudentCount(); ++i) out.push_back(PlayCharacterTemplate(i));
  return out;
}

}  // namespace pelangi::content
