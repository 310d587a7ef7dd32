// The menu's showroom students: the "Characters" templates with the character's coordinator and
// its card display, so the garage can preview dances and cards on the student on the stand.
#pragma once

#include <memory>
#include <vector>

#include "platform/engine.h"

namespace pelangi::content {

std::vector<std::shared_ptr<Template>> ShowroomStudentTemplates();

}  // namespace pelangi::content
