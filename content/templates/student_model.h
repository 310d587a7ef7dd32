// The students behind the templates: the twelve looks (school level, uniform, skin, hair) and the
// skeleton each is built into once, with its meshes per joint, shared by every copy.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "content/templates/characters.h"
#include "platform/engine.h"

namespace pelangi::content::student_model {

struct Piece {
  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Material> material;
  std::shared_ptr<Mesh> distant;  // the coarser stand-in of mesh seen from a distance
};
struct Joint {
  std::string name;
  int parent;  // index into the joint list; -1: the root
  glm::vec3 localPos;
  std::vector<Piece> pieces;  // the first on the joint itself, others on "<name>Pattern" children
};
struct Skeleton {
  std::vector<Joint> joints;
};

const std::vector<StudentLook>& Students();
std::shared_ptr<Skeleton> SkeletonFor(int index);  // built on first use
void ForgetSkeletons();                            // the next use builds fresh meshes
std::shared_ptr<Material> PlainMaterial();         // the one material of every student's plain parts

}  // namespace pelangi::content::student_model
