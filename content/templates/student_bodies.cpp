// The students' looks and bodies: twelve students in the uniforms of Indonesian schools, their
// materials (the kawung batik among them), and the skeleton of jointed meshes each is built into.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <map>

#include "content/assets/meshes.h"
#include "content/templates/student_animator.h"
#include "content/templates/student_model.h"

namespace pelangi::content::student_model {
namespace {

// Channels are given as 0 to 255 and divided down to 0 to 1, so Rgb(28, 40, 88) becomes about
// (0.11, 0.16, 0.35). Nothing clamps them, and alpha is fixed at 1.
Color Rgb(int r, int g, int b) {
  return Color(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, 1.f);
}

// Uniform colours of Indonesian schools.
const Color kWhite = Rgb(246, 246, 242);
const Color kPrimaryRed = Rgb(178, 24, 34);
const Color kJuniorNavy = Rgb(28, 40, 88);
const Color kSeniorGrey = Rgb(120, 124, 132);
const Color kScoutKhaki = Rgb(196, 168, 112);
const Color kScoutBrown = Rgb(88, 62, 40);
const Color kBlack = Rgb(28, 28, 30);

// The order of the list is the index that SkeletonFor takes, so a new student goes at the end if
// existing indices are to keep their meaning. The entries are filled by position and must follow
// the field order noted below.
std::vector<StudentLook> MakeStudents() {
  std::vector<StudentLook> s;
  auto add = [&](StudentLook l) { s.push_back(std::move(l)); };
  const Color skinLight = Rgb(241, 200, 165), skinTan = Rgb(214, 165, 122),
              skinMedium = Rgb(190, 138, 96), skinBrown = Rgb(156, 104, 68),
              skinDark = Rgb(118, 78, 52);
  const Color hairBlack = Rgb(24, 20, 20), hairBrown = Rgb(62, 40, 26);
  // name, level, girl, height, skin, hair, style, shirt, lower, accent, lower wear, hijab, hijab
  // colour
  add({"Budi", SchoolLevel::Primary, false, 1.30f, skinMedium, hairBlack, HairStyle::Short, kWhite,
       kPrimaryRed, kPrimaryRed, LowerWear::Shorts, false, Color(1.f)});
  add({"Siti", SchoolLevel::Primary, true, 1.28f, skinTan, hairBlack, HairStyle::Pigtails, kWhite,
       kPrimaryRed, kPrimaryRed, LowerWear::Skirt, false, Color(1.f)});
  add({"Andi", SchoolLevel::JuniorHigh, false, 1.47f, skinBrown, hairBlack, HairStyle::Spiky,
       kWhite, kJuniorNavy, kJuniorNavy, LowerWear::Trousers, false, Color(1.f)});
  // HairStyle::None goes with the hijab, so no cap of hair is built under it. The hair colour
  // still matters, because the eyebrows use it.
  add({"Aisyah", SchoolLevel::JuniorHigh, true, 1.45f, skinLight, hairBlack, HairStyle::None,
       kWhite, kJuniorNavy, kJuniorNavy, LowerWear::LongSkirt, true, kWhite});
  add({"Rizky", SchoolLevel::SeniorHigh, false, 1.63f, skinTan, hairBlack, HairStyle::Short, kWhite,
       kSeniorGrey, kSeniorGrey, LowerWear::Trousers, false, Color(1.f)});
  add({"Putri", SchoolLevel::SeniorHigh, true, 1.56f, skinLight, hairBrown, HairStyle::Long, kWhite,
       kSeniorGrey, kSeniorGrey, LowerWear::Skirt, false, Color(1.f)});
  add({"Bagus", SchoolLevel::Scout, false, 1.56f, skinDark, hairBlack, HairStyle::Short,
       kScoutKhaki, kScoutBrown, kPrimaryRed, LowerWear::Trousers, false, Color(1.f)});
  add({"Nur", SchoolLevel::Scout, true, 1.52f, skinMedium, hairBlack, HairStyle::None, kScoutKhaki,
       kScoutBrown, kPrimaryRed, LowerWear::LongSkirt, true, Rgb(70, 48, 30)});
  // For the batik students the shirt colour is the ground of the texture and the accent is its
  // petals. The collar also takes the shirt colour, as a plain part.
  add({"Made", SchoolLevel::Batik, false, 1.60f, skinBrown, hairBlack, HairStyle::Short,
       Rgb(150, 92, 40), kBlack, Rgb(238, 214, 160), LowerWear::Trousers, false, Color(1.f)});
  add({"Intan", SchoolLevel::Batik, true, 1.54f, skinTan, hairBlack, HairStyle::Bob,
       Rgb(44, 62, 120), kBlack, Rgb(232, 224, 200), LowerWear::LongSkirt, false, Color(1.f)});
  add({"Joko", SchoolLevel::Sports, false, 1.52f, skinMedium, hairBrown, HairStyle::Spiky,
       Rgb(0, 150, 136), Rgb(30, 44, 96), Rgb(250, 250, 250), LowerWear::TrackPants, false,
       Color(1.f)});
  add({"Rina", SchoolLevel::Sports, true, 1.50f, skinBrown, hairBlack, HairStyle::None,
       Rgb(126, 58, 160), Rgb(30, 44, 96), Rgb(255, 200, 40), LowerWear::TrackPants, true,
       Rgb(250, 250, 250)});
  // The entries above leave the shoes out, so they are set here once the whole list exists:
  // near-white for sports, black for the rest.
  for (auto& l : s) l.shoes = l.level == SchoolLevel::Sports ? Rgb(236, 236, 236) : kBlack;
  return s;
}

// Kawung, the classic four-petal batik motif, tiled: petals in the accent colour on the shirt
// colour, with a dark outline and a dot where four petals meet.
std::shared_ptr<Texture2D> BatikTexture(const Color& base, const Color& motif) {
  const int n = 64;
  auto t = std::make_shared<Texture2D>(n, n, base);
  t->name = "Kawung";
  const Color outline = Color(glm::vec3(base) * 0.45f, 1.f);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      glm::vec2 p((float(x) + 0.5f) / float(n), (float(y) + 0.5f) / float(n));
      // Rounds to the nearest multiple of 0.5, so the motif repeats twice each way across the
      // texture and c stays within a quarter either side. For x = 40, p is 0.633, the nearest
      // crossing is 0.5 and c is 0.133.
      glm::vec2 c = p - glm::floor(p * 2.f + 0.5f) / 2.f;  // offset from the nearest petal crossing
      Color col = base;
      for (int k = 0; k < 4; ++k) {
        // The petals lie on the diagonals, at 45, 135, 225 and 315 degrees.
        float a = float(k) * 1.5707963f + 0.785398f;
        glm::vec2 axis(std::cos(a), std::sin(a));
        // Each petal is an ellipse centred 0.125 out from the crossing, with half-axes of 0.1
        // along the diagonal and 0.055 across it. It ends about 0.17 from the crossing in x and y,
        // inside the 0.25 of its cell, so the tile has no cut petals at its edges.
        glm::vec2 q = c - axis * 0.125f;
        float u = glm::dot(q, axis), v = glm::dot(q, glm::vec2(-axis.y, axis.x));
        float e = (u * u) / (0.1f * 0.1f) + (v * v) / (0.055f * 0.055f);
        // e is 0 at the petal's centre and 1 on its rim, and the band above 0.7 is outline. Along
        // the axis, u = 0.05 gives 0.25, the motif colour, while u = 0.09 gives 0.81, the outline.
        if (e < 1.f) col = e > 0.7f ? outline : motif;
      }
      // Drawn after the petals so that it covers their inner tips, which start 0.025 from the
      // crossing.
      if (glm::length(c) < 0.03f) col = outline;
      t->SetPixel(x, y, col);
    }
  // The material scales this texture by 2, which takes coordinates past 1, so it has to wrap
  // rather than stop at its edge.
  t->repeat = true;
  t->Apply();
  return t;
}

// Parts of one joint, in the joint's own space, split by material.
struct PartList {
  // The two lists are kept apart because they end up as separate meshes: one for the shared plain
  // material, one for the batik material.
  std::vector<MeshPart> plain, pattern;
  void Add(std::shared_ptr<Mesh> m, const glm::mat4& tr, const Color& c, bool patterned = false) {
    (patterned ? pattern : plain).push_back({std::move(m), tr, c});
  }
};

// coarse: the stand-in seen from a distance, same joints and pieces with fewer sides on every
// round shape, without the nose and ears (a pixel or two from there).
std::shared_ptr<Skeleton> BuildSkeleton(const StudentLook& s, bool coarse = false) {
  // Lengths below are written for a 1.6 m student and multiplied by k. A height of 1.28 m gives k
  // = 0.8.
  const float k = s.height / 1.6f;  // body scale
  // With k = 0.8 this is about 0.89, so the head radius is 0.103 m where plain scaling would give
  // 0.092 m. Use kh for what belongs to the head and k for what must fit the body.
  const float kh = std::sqrt(k);    // heads shrink less than bodies: children look like children
  const float w = s.girl ? 0.92f : 1.f;
  const bool batik = s.level == SchoolLevel::Batik;
  const bool sports = s.level == SchoolLevel::Sports;
  const bool scout = s.level == SchoolLevel::Scout;
  const bool tie = s.level == SchoolLevel::Primary || s.level == SchoolLevel::JuniorHigh ||
                   s.level == SchoolLevel::SeniorHigh;
  const bool longSleeves = s.hijab;  // students who wear a hijab wear long sleeves with it
  const Color darker = Color(glm::vec3(s.skin) * 0.86f, 1.f);
  // Stays null unless the student wears batik. Parts are marked as patterned only under the same
  // batik flag, so the pattern list is empty whenever this is null.
  std::shared_ptr<Material> patternMat;
  if (batik) {
    patternMat = std::make_shared<Material>();
    patternMat->name = "Batik" + s.name;
    patternMat->mainTexture = BatikTexture(s.shirt, s.accent);
    // Two motifs a side in the texture, times 2, make four motifs for each unit of texture
    // coordinate.
    patternMat->mainTextureScale = glm::vec2(2.f);
  }
  const Color shirtVertex = batik ? Color(1.f) : s.shirt;  // batik colour comes from its texture

  auto sk = std::make_shared<Skeleton>();
  // Keyed by joint name, which must match a name given to joint() below: the final loop walks the
  // joints, so parts under another name would be dropped without a word.
  std::map<std::string, PartList> parts;
  // Positions are relative to the parent. The parent must already have been added, since a name
  // that isn't found leaves -1, the same as the root, so the order of the calls below matters.
  auto joint = [&](const std::string& name, const std::string& parent, glm::vec3 pos) {
    int pi = -1;
    for (size_t i = 0; i < sk->joints.size(); ++i)
      if (sk->joints[i].name == parent) pi = int(i);
    sk->joints.push_back({name, pi, pos, {}});
  };
  const glm::vec3 one(1.f);

  // The root is on the ground between the feet: hips 0.88, less 0.03, 0.39 and 0.39, puts the
  // ankle at 0.07 k, and the shoe reaches exactly that far below it.
  joint(s.name, "", glm::vec3(0.f));
  joint("Hips", s.name, {0, 0.88f * k, 0});
  joint("Spine", "Hips", {0, 0.10f * k, 0});
  joint("Chest", "Spine", {0, 0.17f * k, 0});
  joint("Neck", "Chest", {0, 0.19f * k, 0});
  joint("Head", "Neck", {0, 0.07f * k, 0});
  for (int side = -1; side <= 1; side += 2) {
    const std::string lr = side < 0 ? "Left" : "Right";  // the student's left is -X (it faces +Z)
    // The shoulders come in with w, as the torso does. The arm joints below them have offsets
    // straight down, so the rest pose has the arms hanging at the sides.
    joint(lr + "UpperArm", "Chest", {float(side) * 0.2f * k * w, 0.15f * k, 0});
    joint(lr + "LowerArm", lr + "UpperArm", {0, -0.26f * k, 0});
    joint(lr + "Hand", lr + "LowerArm", {0, -0.24f * k, 0});
  }
  for (int side = -1; side <= 1; side += 2) {
    const std::string lr = side < 0 ? "Left" : "Right";
    joint(lr + "UpperLeg", "Hips", {float(side) * 0.09f * k, -0.03f * k, 0});
    joint(lr + "LowerLeg", lr + "UpperLeg", {0, -0.39f * k, 0});
    joint(lr + "Foot", lr + "LowerLeg", {0, -0.39f * k, 0});
  }

  // These helpers choose the level of detail, so the code below can describe the body once for
  // both versions. Round shapes should be made through them, or the distant version keeps the full
  // number of sides.
  auto rbox = [&](glm::vec3 size, float r) { return RoundedBox(size, r, coarse ? 1 : 2); };
  auto sphere = [coarse](float r) { return coarse ? Sphere(r, 8, 5) : Sphere(r, 14, 8); };
  auto capsule = [coarse](float r, float h) {
    return coarse ? Capsule(r, h, 7, 2) : Capsule(r, h, 12, 3);
  };
  auto frustum = [coarse](float rb, float rt, float h) { return Frustum(rb, rt, h, coarse ? 8 : 16); };
  auto cylinder = [coarse](float r, float h, int seg) { return Cylinder(r, h, coarse ? 6 : seg); };
  auto cone = [coarse](float r, float h) { return Cone(r, h, coarse ? 5 : 8); };
  // Halves the counts but keeps at least 6 segments and 3 sides, so the result is still a closed
  // ring: 16 by 6 becomes 8 by 3.
  auto torus = [coarse](float r, float t, int seg, int sides) {
    return coarse ? Torus(r, t, std::max(6, seg / 2), std::max(3, sides / 2)) : Torus(r, t, seg, sides);
  };

  // Hips: the waist of the trousers or skirt, and a belt.
  {
    PartList& p = parts["Hips"];
    p.Add(rbox({0.30f * k * w, 0.17f * k, 0.18f * k}, 0.05f * k), TRS({0, 0, 0}), s.lower);
    // Slightly wider and deeper than the waist, so that it shows outside it instead of sharing its
    // surface.
    if (!sports) p.Add(Box({0.31f * k * w, 0.03f * k, 0.185f * k}), TRS({0, 0.07f * k, 0}), kBlack);
    if (s.lowerWear == LowerWear::Skirt || s.lowerWear == LowerWear::LongSkirt) {
      // Measured from the hips, where the knee is at -0.42 k and the ankle at -0.81 k: the short
      // skirt ends just above the knee, the long one just above the ankle. The skirt belongs to
      // the Hips joint, so it doesn't bend with the legs.
      float top = 0.07f * k, bottom = s.lowerWear == LowerWear::Skirt ? -0.36f * k : -0.79f * k;
      float rb = s.lowerWear == LowerWear::Skirt ? 0.23f * k : 0.2f * k;
      p.Add(frustum(rb, 0.16f * k, top - bottom),
            TRS({0, (top + bottom) * 0.5f, 0}, {}, {1, 1, 0.8f}), s.lower);
    }
  }
  // Spine: the belly; a batik shirt is worn untucked, so it hangs over the waist.
  {
    PartList& p = parts["Spine"];
    // The spine joint is 0.1 k above the hips, so -0.1 k brings the untucked hem down to hip
    // level, while -0.02 k stops at the belt. The top runs up into the chest box, which keeps the
    // two overlapping when the body bends.
    float bottom = batik || sports ? -0.1f * k : -0.02f * k, top = 0.19f * k;
    p.Add(rbox({0.29f * k * w, top - bottom, 0.17f * k}, 0.06f * k),
          TRS({0, (top + bottom) * 0.5f, 0}), shirtVertex, batik);
  }
  // Chest: shirt, collar, tie or neckerchief, the school badge on the left pocket.
  {
    PartList& p = parts["Chest"];
    p.Add(rbox({0.34f * k * w, 0.25f * k, 0.19f * k}, 0.07f * k), TRS({0, 0.1f * k, 0}),
          shirtVertex, batik);
    // Batik and ordinary shirts both use the shirt colour here, and only sports shirts take the
    // accent. It is not shirtVertex, which is white for batik.
    const Color collar = batik ? s.shirt : sports ? s.accent : s.shirt;
    if (!s.hijab)
      for (int side = -1; side <= 1; side += 2)
        p.Add(Box({0.07f * k, 0.015f * k, 0.05f * k}),
              TRS({float(side) * 0.04f * k, 0.215f * k, 0.075f * k},
                  {-20.f, float(side) * 25.f, float(side) * 15.f}),
              collar);
    // The collar and tie are left out under a hijab, whose lower part falls over the same place.
    if (tie && !s.hijab) {
      p.Add(Box({0.035f * k, 0.03f * k, 0.02f * k}), TRS({0, 0.2f * k, 0.095f * k}), s.accent);
      // The outline is written at the size of a 1.6 m student, so the scale of k must be applied
      // in the transform. At k = 0.8 the 0.18 m tie comes out 0.144 m long.
      p.Add(Extrude(
                {{-0.022f, 0.f}, {0.022f, 0.f}, {0.028f, -0.15f}, {0.f, -0.18f}, {-0.028f, -0.15f}},
                0.012f),
            TRS({0, 0.19f * k, 0.1f * k}, {}, one * k), s.accent);
    }
    // Not tied to the hijab, so scouts who wear one have the neckerchief too. The tie flag
    // excludes scouts, so the two are not built together.
    if (scout) {  // the red-and-white neckerchief with its woggle
      p.Add(torus(0.07f * k, 0.018f * k, 16, 6), TRS({0, 0.21f * k, 0.005f * k}, {8.f, 0, 0}),
            s.accent);
      p.Add(Extrude({{-0.05f, 0.f}, {0.05f, 0.f}, {0.f, -0.12f}}, 0.01f),
            TRS({0, 0.2f * k, 0.098f * k}, {}, one * k), s.accent);
      p.Add(cylinder(0.016f * k, 0.025f * k, 10), TRS({0, 0.15f * k, 0.1f * k}, {90.f, 0, 0}),
            kWhite);
    }
    if (sports) {  // trim across the shoulders
      p.Add(Box({0.345f * k * w, 0.025f * k, 0.195f * k}), TRS({0, 0.17f * k, 0}), s.accent);
    }
    if (!batik && !sports) {
      // The pocket and badge sit on the student's left, which is -X.
      p.Add(Box({0.07f * k, 0.075f * k, 0.01f * k}), TRS({-0.085f * k * w, 0.1f * k, 0.096f * k}),
            Color(glm::vec3(s.shirt) * 0.94f, 1.f));
      // Placed just above the pocket, whose top edge is at 0.1375 k while the badge starts at
      // 0.1425 k.
      p.Add(Box({0.03f * k, 0.035f * k, 0.012f * k}), TRS({-0.085f * k * w, 0.16f * k, 0.097f * k}),
            scout ? kPrimaryRed : Rgb(220, 170, 40));
      // The name tag over the right pocket.
      p.Add(Box({0.07f * k, 0.018f * k, 0.01f * k}), TRS({0.085f * k * w, 0.15f * k, 0.096f * k}),
            kBlack);
    }
  }
  // Neck.
  parts["Neck"].Add(cylinder(0.045f * k, 0.11f * k, 12), TRS({0, 0.04f * k, 0}), s.skin);
  // Head: face, hair or hijab.
  {
    PartList& p = parts["Head"];
    // The head is built around c, its centre above the Head joint. Both scale with kh, and so do
    // the offsets of the features, which keeps the face in proportion at every height.
    const float R = 0.115f * kh;
    const glm::vec3 c(0, 0.1f * kh, 0);
    p.Add(sphere(R), TRS(c, {}, {0.95f, 1.05f, 1.f}), s.skin);
    for (int side = -1; side <= 1; side += 2) {
      p.Add(sphere(0.017f * kh),
            TRS(c + glm::vec3(side * 0.04f, 0.012f, 0.098f) * kh, {}, {1, 1.2f, 0.6f}), kBlack);
      p.Add(Box({0.035f * kh, 0.008f * kh, 0.01f * kh}),
            TRS(c + glm::vec3(side * 0.042f, 0.047f, 0.094f) * kh, {0, 0, float(-side) * 8.f}),
            s.hair);
      // Leaving out ears and nose in the coarse version is harmless to the pairing in SkeletonFor,
      // because the parts of a joint are merged and the head still gives one plain piece.
      if (!s.hijab && !coarse)
        p.Add(sphere(0.025f * kh),
              TRS(c + glm::vec3(side * 0.106f, 0.f, 0.f) * kh, {}, {0.5f, 1, 0.8f}), darker);
    }
    if (!coarse)
      p.Add(sphere(0.016f * kh), TRS(c + glm::vec3(0, -0.015f, 0.112f) * kh), darker);  // nose
    p.Add(Box({0.04f * kh, 0.009f * kh, 0.01f * kh}), TRS(c + glm::vec3(0, -0.05f, 0.1f) * kh),
          Rgb(160, 70, 70));
    // The cap is larger than the head but moved up and back. Its front reaches 0.105 kh and the
    // face 0.115 kh, so the face shows while the top and back are covered. Changing either number
    // can bury the face.
    const float cap = 1.07f * R;
    const glm::vec3 capC = c + glm::vec3(0, 0.024f, -0.018f) * kh;
    switch (s.hairStyle) {
      case HairStyle::Short:
        p.Add(sphere(cap), TRS(capC), s.hair);
        break;
      case HairStyle::Spiky:
        p.Add(sphere(cap), TRS(capC), s.hair);
        // The angle runs -50, -25, 0, 25, 50. Its sine spreads the cones across the head, and 0.6
        // of it tilts them, so the outer ones lean outwards by 30 degrees.
        for (int i = 0; i < 5; ++i) {
          float a = -50.f + 25.f * float(i);
          p.Add(cone(0.03f * kh, 0.07f * kh),
                TRS(capC + glm::vec3(std::sin(glm::radians(a)) * 0.08f, 0.1f, -0.02f) * kh,
                    {-25.f, 0, -a * 0.6f}),
                s.hair);
        }
        break;
      case HairStyle::Bob:
        p.Add(sphere(cap), TRS(capC), s.hair);
        p.Add(rbox({2.15f * R, 1.25f * R, 1.7f * R}, 0.5f * R),
              TRS(c + glm::vec3(0, 0.005f, -0.05f) * kh), s.hair);
        break;
      case HairStyle::Ponytail:
        p.Add(sphere(cap), TRS(capC), s.hair);
        p.Add(sphere(0.04f * kh), TRS(c + glm::vec3(0, 0.06f, -0.12f) * kh), s.hair);
        p.Add(capsule(0.035f * kh, 0.18f * kh),
              TRS(c + glm::vec3(0, -0.03f, -0.15f) * kh, {-15.f, 0, 0}), s.hair);
        p.Add(torus(0.03f * kh, 0.01f * kh, 12, 6), TRS(c + glm::vec3(0, 0.05f, -0.13f) * kh),
              s.accent);
        break;
      case HairStyle::Pigtails:
        p.Add(sphere(cap), TRS(capC), s.hair);
        // Each tail hangs from a root point beside the head, and the offsets that follow are
        // relative to that point. Multiplying by side mirrors both position and tilt.
        for (int side = -1; side <= 1; side += 2) {
          glm::vec3 root = c + glm::vec3(side * 0.1f, 0.03f, -0.03f) * kh;
          p.Add(sphere(0.035f * kh), TRS(root), s.hair);
          p.Add(capsule(0.03f * kh, 0.14f * kh),
                TRS(root + glm::vec3(side * 0.025f, -0.07f, 0) * kh, {0, 0, side * 18.f}), s.hair);
          p.Add(sphere(0.022f * kh),
                TRS(root + glm::vec3(side * 0.01f, 0.01f, 0.01f) * kh, {}, {1.4f, 1, 1}), s.accent);
        }
        break;
      case HairStyle::Long:
        p.Add(sphere(cap), TRS(capC), s.hair);
        // This slab of hair sits behind the head and belongs to the Head joint, so it turns with
        // the head as one stiff piece.
        p.Add(rbox({2.05f * R, 2.5f * R, 0.6f * R}, 0.25f * R),
              TRS(c + glm::vec3(0, -0.06f, -0.075f) * kh), s.hair);
        break;
      case HairStyle::None:
        break;
    }
    // The covering sphere is larger than the head but set 0.04 kh back, so its front stops at
    // 0.098 kh and the face comes through.
    if (s.hijab) {
      // The head covering frames the face, then falls over the neck and shoulders.
      p.Add(sphere(1.2f * R), TRS(c + glm::vec3(0, 0.012f, -0.04f) * kh), s.hijabColor);
      // The scale applies in the ring's own axes before it is turned upright, so 1.3 on Z makes
      // the opening taller than it is wide.
      p.Add(torus(0.085f * kh, 0.028f * kh, 20, 8),
            TRS(c + glm::vec3(0, -0.01f, 0.072f) * kh, {90.f, 0, 0}, {1, 1, 1.3f}),
            s.hijabColor);  // the band that frames the face
      // Uses k where the rest of the head uses kh, since this part has to fit the neck and
      // shoulders.
      p.Add(frustum(0.2f * k, 0.075f * k, 0.2f * k),
            TRS({0, -0.08f * k, -0.005f * k}, {}, {1, 1, 0.85f}), s.hijabColor);
    }
  }
  // Arms: short sleeves over skin, or long sleeves to the wrist.
  for (int side = -1; side <= 1; side += 2) {
    const std::string lr = side < 0 ? "Left" : "Right";
    // References into a std::map stay valid when entries are added, so this one can be held while
    // parts[] creates others.
    PartList& up = parts[lr + "UpperArm"];
    // A ball around the shoulder joint, so that no gap opens between sleeve and chest as the arm
    // turns.
    up.Add(sphere(0.058f * k), TRS({0, -0.005f * k, 0}), shirtVertex, batik);
    if (longSleeves) {
      up.Add(capsule(0.05f * k, 0.3f * k), TRS({0, -0.13f * k, 0}), shirtVertex, batik);
    } else {
      up.Add(capsule(0.043f * k, 0.28f * k), TRS({0, -0.13f * k, 0}), s.skin);
      // The short sleeve reaches 0.125 k down an upper arm of 0.26 k, about halfway, and is wider
      // than the arm inside it. The sports band below wraps its hem.
      up.Add(frustum(0.056f * k, 0.058f * k, 0.13f * k), TRS({0, -0.06f * k, 0}), shirtVertex,
             batik);
      if (sports)
        up.Add(frustum(0.057f * k, 0.057f * k, 0.02f * k), TRS({0, -0.12f * k, 0}), s.accent);
    }
    PartList& low = parts[lr + "LowerArm"];
    // The forearm is patterned only when it is both sleeved and batik. Bare skin must stay in the
    // plain list, or it would be drawn with the kawung.
    low.Add(capsule(longSleeves ? 0.046f * k : 0.038f * k, 0.26f * k), TRS({0, -0.12f * k, 0}),
            longSleeves ? shirtVertex : s.skin, longSleeves && batik);
    parts[lr + "Hand"].Add(sphere(0.042f * k), TRS({0, -0.045f * k, 0}, {}, {0.8f, 1.15f, 0.6f}),
                           s.skin);
  }
  // Legs: trousers, shorts, or bare legs with white socks under a skirt.
  for (int side = -1; side <= 1; side += 2) {
    const std::string lr = side < 0 ? "Left" : "Right";
    // A long skirt counts as covered, so the legs beneath take its colour and no skin or socks
    // show. Shorts and the short skirt leave the legs bare.
    const bool covered = s.lowerWear == LowerWear::Trousers ||
                         s.lowerWear == LowerWear::TrackPants ||
                         s.lowerWear == LowerWear::LongSkirt;
    PartList& up = parts[lr + "UpperLeg"];
    up.Add(capsule(0.06f * k, 0.42f * k), TRS({0, -0.19f * k, 0}), covered ? s.lower : s.skin);
    if (s.lowerWear == LowerWear::Shorts)
      up.Add(frustum(0.075f * k, 0.07f * k, 0.22f * k), TRS({0, -0.09f * k, 0}), s.lower);
    PartList& low = parts[lr + "LowerLeg"];
    low.Add(capsule(0.05f * k, 0.41f * k), TRS({0, -0.19f * k, 0}), covered ? s.lower : s.skin);
    // The sock covers 0.25 k to 0.39 k below the knee, ending at the ankle, and is a little wider
    // than the leg so that it shows over the skin.
    if (!covered)
      low.Add(frustum(0.053f * k, 0.05f * k, 0.14f * k), TRS({0, -0.32f * k, 0}), kWhite);
    // The stripe is centred 0.004 k inside the leg's radius and is 0.012 k thick, so 0.002 k of it
    // stands out from the cloth.
    if (s.lowerWear == LowerWear::TrackPants)  // the stripe down the outside of each leg
      for (auto [j, r] : {std::pair{"UpperLeg", 0.06f}, std::pair{"LowerLeg", 0.05f}})
        parts[lr + j].Add(Box({0.012f * k, 0.36f * k, 0.03f * k}),
                          TRS({float(side) * (r - 0.004f) * k, -0.19f * k, 0}), s.accent);
    PartList& foot = parts[lr + "Foot"];
    // Hangs from the ankle with its underside at the root's height, and reaches further forward
    // than back, from -0.06 k to 0.15 k, as a foot does.
    foot.Add(rbox({0.095f * k, 0.07f * k, 0.21f * k}, 0.03f * k), TRS({0, -0.035f * k, 0.045f * k}),
             s.shoes);
    if (s.level == SchoolLevel::Sports)
      foot.Add(Box({0.1f * k, 0.015f * k, 0.215f * k}), TRS({0, -0.062f * k, 0.045f * k}),
               s.accent);
  }

  // Turns the collected parts into at most two pieces a joint, plain before pattern. Joints
  // without parts, such as the root, keep an empty list. SkeletonFor depends on this order being
  // the same for both levels of detail.
  for (auto& j : sk->joints) {
    auto it = parts.find(j.name);
    if (it == parts.end()) continue;
    if (!it->second.plain.empty())
      j.pieces.push_back({Merge(it->second.plain, s.name + j.name), PlainMaterial(), nullptr});
    if (!it->second.pattern.empty())
      j.pieces.push_back({Merge(it->second.pattern, s.name + j.name + "Pattern"), patternMat, nullptr});
  }
  return sk;
}

// One slot for each student, in the order of Students(), and null until that skeleton is first
// asked for.
std::vector<std::shared_ptr<Skeleton>>& SkeletonCache() {
  static std::vector<std::shared_ptr<Skeleton>> cache;
  return cache;
}

}  // namespace

const std::vector<StudentLook>& Students() {
  static const std::vector<StudentLook> s = MakeStudents();
  return s;
}

// ---- materials --------------------------------------------------------------------------------

std::shared_ptr<Material> PlainMaterial() {
  // One material serves all the students, because colour travels with the parts; a change to it
  // shows on everyone.
  static std::shared_ptr<Material> m = [] {
    auto mat = std::make_shared<Material>();
    mat->name = "Student";
    return mat;
  }();
  return m;
}

// Builds a student's skeleton on first request and returns the same shared one afterwards, so a
// change made through one pointer is seen by all holders. The index must lie between 0 and the
// number of students less one.
std::shared_ptr<Skeleton> SkeletonFor(int index) {
  auto& cache = SkeletonCache();
  // Needed on the first call and again after ForgetSkeletons, which leaves the vector empty.
  if (cache.size() < Students().size()) cache.resize(Students().size());
  if (!cache[size_t(index)]) {
    const StudentLook& look = Students()[size_t(index)];
    auto sk = BuildSkeleton(look);
    const auto far = BuildSkeleton(look, true);  // the same joints and pieces, in the same order
    // Pairs near and far meshes by position alone. A part that is left out when coarse must
    // therefore not empty a whole list, or the far skeleton would lack the piece looked up here.
    // Only the meshes are taken from the far skeleton; its own batik material is dropped with it.
    for (size_t j = 0; j < sk->joints.size(); ++j)
      for (size_t p = 0; p < sk->joints[j].pieces.size(); ++p) {
        Piece& piece = sk->joints[j].pieces[p];
        piece.distant = far->joints[j].pieces[p].mesh;
        piece.distant->name = piece.mesh->name + "Far";
      }
    cache[size_t(index)] = sk;
  }
  return cache[size_t(index)];
}

// Drops the cache's own references. Skeletons still held elsewhere live on, and the next
// SkeletonFor builds a new one. The looks and the plain material are kept.
void ForgetSkeletons() { SkeletonCache().clear(); }

}  // namespace pelangi::content::student_model
