/*
 * Wraps the registered student templates for the menu, adding only a CharacterManager and a card
 * beside the chest, without the physics or input of the play students.
 */
#include "content/templates/showroom_student.h"

#include "character/character_manager.h"
#include "content/templates/card_display.h"
#include "content/templates/characters.h"

namespace pelangi::content {

std::vector<std::shared_ptr<Template>> ShowroomStudentTemplates() {
  std::vector<std::shared_ptr<Template>> out;
  const auto students = Resources::LoadAll<Template>("Characters");
  for (size_t i = 0; i < students.size(); ++i) {
    std::shared_ptr<Template> student = students[i];
    if (!student) continue;
    // The position in the loaded list serves as the student index, so a skipped null entry does
    // not shift the heights of those after it.
    const float height = Student(int(i)).height;
    out.push_back(std::make_shared<Template>(Template{student->name, [student, height](GameObject& root) {
      if (student->build) student->build(root);
      root.AddComponent<CharacterManager>();
      AddCardDisplay(root, BesideTheChest(height));
    }}));
  }
  return out;
}

}  // namespace pelangi::content
