// Every program the renderer draws with compiles and links on an OpenGL ES 3.0 context (the
// phone's) as well as on the desktop's OpenGL 3.3 core context, so a shader that strays out of
// the language both share fails here rather than on a device.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/render/gl.h"
#include "platform/engine/render/shaders.h"

namespace pelangi {
namespace {

// Casts EGL's function pointer to the plain void* that the loader passed to gl::Load has to
// return.
void* EglProc(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// A context without a window or a display: EGL on Mesa's surfaceless platform.
class Context {
 public:
  Context(bool es, std::string& error) {
    // An extension entry point has to be looked up at run time. A null result leaves display_
    // unset, and the default display is tried next.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
      error = "EGL does not start here";
      // Resetting display_ makes the destructor return early, so it never terminates a display
      // that was not initialised.
      display_ = EGL_NO_DISPLAY;
      return;
    }
    // The bound API decides which kind of context eglCreateContext makes, so this has to come
    // before it.
    if (!eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) {
      error = es ? "EGL offers no OpenGL ES" : "EGL offers no desktop OpenGL";
      return;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                    es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, so a count of 0 has to be caught separately.
    if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1) {
      error = "no EGL configuration for this kind of context";
      return;
    }
    const EGLint esAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    const EGLint coreAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, es ? esAttribs : coreAttribs);
    // No surface is bound for drawing or reading, because compiling and linking need only a
    // current context.
    if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
      error = "cannot make the context current";
      return;
    }
    const char* missing = nullptr;
    // Loading waits until the context is current. On failure, missing names the entry point, and
    // the tests stop on a non-empty error.
    if (!gl::Load(&missing, EglProc)) error = std::string("the context lacks ") + missing;
  }
  ~Context() {
    if (display_ == EGL_NO_DISPLAY) return;
    // The context is released first, since EGL defers destroying one that is still current on a
    // thread.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }
  std::string version() const {
    const GLubyte* v = gl::GetString(GL_VERSION);
    return v ? reinterpret_cast<const char*>(v) : "";
  }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

void ExpectEveryProgramLinks(const char* header) {
  // An empty list would let the loop pass without checking anything.
  ASSERT_FALSE(render::AllShaders().empty());
  for (const render::ShaderSource* s : render::AllShaders()) {
    std::string error;
    GLuint program = render::LinkProgram(*s, header, error);
    // EXPECT rather than ASSERT lets the loop go on, so one run reports every program that fails,
    // by name and with its log.
    EXPECT_NE(program, 0u) << s->name << ": " << error;
    if (program) gl::DeleteProgram(program);
  }
}

TEST(ShadersTest, EveryProgramLinksOnOpenGlEs30) {
  std::string error;
  Context ctx(true, error);
  ASSERT_TRUE(error.empty()) << error;
  // Matches any 3.x, since a driver may answer a request for 3.0 with a later compatible version
  // such as 3.2.
  ASSERT_NE(ctx.version().find("OpenGL ES 3."), std::string::npos) << ctx.version();
  ExpectEveryProgramLinks(gl::kEsShaderHeader);
}

TEST(ShadersTest, EveryProgramLinksOnDesktopCore33) {
  std::string error;
  Context ctx(false, error);
  ASSERT_TRUE(error.empty()) << error;
  ExpectEveryProgramLinks(gl::kDesktopShaderHeader);
}

// The check has teeth: a desktop-only construct is refused by the ES compiler.
TEST(ShadersTest, EsContextRefusesDesktopOnlyShading) {
  std::string error;
  Context ctx(true, error);
  ASSERT_TRUE(error.empty()) << error;
  const render::ShaderSource desktopOnly{
      "desktop-only",
      "void main() { gl_Position = vec4(0.0); }\n",
      "uniform sampler1D uRamp;\nout vec4 c;\nvoid main() { c = texture(uRamp, 0.5); }\n"};
  EXPECT_EQ(render::LinkProgram(desktopOnly, gl::kEsShaderHeader, error), 0u);
  // The vertex shader is valid in both languages, so asking for the fragment stage by name shows
  // that sampler1D caused the refusal, not some other failure.
  EXPECT_NE(error.find("desktop-only fragment shader does not compile"), std::string::npos) << error;
}

}  // namespace
}  // namespace pelangi
