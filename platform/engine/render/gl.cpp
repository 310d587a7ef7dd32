/*
 * Defines the OpenGL function pointers, null at first, and fills them in list order, stopping at
 * the first name the lookup cannot find.
 */
#include "platform/engine/render/gl.h"

#include <SDL.h>

namespace pelangi::gl {

#define PELANGI_GL_DEFINE(type, name) type name = nullptr;
PELANGI_GL_FUNCTIONS(PELANGI_GL_DEFINE)
#undef PELANGI_GL_DEFINE

bool Load(const char** missing) { return Load(missing, SDL_GL_GetProcAddress); }

bool Load(const char** missing, void* (*getProcAddress)(const char*)) {
#define PELANGI_GL_LOAD(type, fn)                                          \
  fn = reinterpret_cast<type>(getProcAddress("gl" #fn));                   \
  if (!fn) {                                                               \
    if (missing) *missing = "gl" #fn;                                      \
    return false;                                                          \
  }
  PELANGI_GL_FUNCTIONS(PELANGI_GL_LOAD)
#undef PELANGI_GL_LOAD
  return true;
}

}  // namespace pelangi::gl
