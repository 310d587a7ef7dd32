// The renderer's shader programs: their sources and how they are compiled and linked.
//
// Every program is written once in the shading language that OpenGL 3.3 core and OpenGL ES 3.0
// share; only the first line (the version, and on ES the default precisions) differs, so a test
// can build every program on both kinds of context (tests/shaders_test.cpp).
#pragma once
#include <string>
#include <vector>

#include "platform/engine/render/gl.h"

namespace pelangi::render {

struct ShaderSource {
  const char* name;  // for messages: "mesh", "shadow", ...
  const char* vertex;
  const char* fragment;
};

extern const ShaderSource kMeshShader;      // lit, fogged, shadowed meshes, instanced
extern const ShaderSource kMeshSoftShadowShader;  // the same, close shadows with a soft edge
extern const ShaderSource kShadowShader;    // depth of shadow casters seen from the sun
extern const ShaderSource kInterfaceShader; // textured, coloured interface triangles
extern const ShaderSource kUpscaleShader;   // the scaled 3D picture stretched over the screen
extern const ShaderSource kEdgeSmoothShader;  // the same stretch, smoothing the stair steps of edges
extern const ShaderSource kSkyShader;       // the sky gradient and clouds behind a camera (sky_pass.cpp)
extern const ShaderSource kWaterShader;     // the sea: waves, sky reflection, foam (water_pass.cpp)

// Every program above, in the order the renderer links them.
const std::vector<const ShaderSource*>& AllShaders();

// Compiles and links one program with the given first line; 0 with the driver's message in
// error when it fails. The current context must have its entry points loaded (gl::Load).
GLuint LinkProgram(const ShaderSource& source, const char* header, std::string& error);

}  // namespace pelangi::render
