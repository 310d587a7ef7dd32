// The paint of the vehicles: one texture layout shared by every body, so any ready-made livery
// fits any vehicle, and the designs drawn on it.
//
// Layout (v from the bottom of the picture, as mesh UVs are):
//   v 0.00-0.40  the left side, seen from the left (u grows toward the rear)
//   v 0.40-0.80  the right side, seen from the right (u grows toward the front)
//   v 0.80-0.97  the top, front and back faces (u rear to front, v across the body)
//   v 0.97-1.00  a white strip the glass samples, so a body paint never tints the windows
// On both sides u runs left to right as a viewer sees it, so numbers and words read the right
// way round on either side.
#pragma once
#include <memory>
#include <string>

#include "platform/engine.h"

namespace pelangi::content {

enum class BodyFace { Left, Right, Top };

// Gives every vertex of a body mesh its place in the layout, from its position and normal.
void MapBodyUvs(Mesh& body);
// Points every vertex of a glass mesh at the white strip.
void MapGlassUvs(Mesh& glass);

// A vehicle's own paint: one colour over the whole layout, the glass strip white.
std::shared_ptr<Texture2D> PlainLivery(const Color& body, const std::string& name);

int ReadyLiveryCount();
// Registers the ready-made designs under "Livery/1", "Livery/2", ...
void RegisterLiveries();

}  // namespace pelangi::content
