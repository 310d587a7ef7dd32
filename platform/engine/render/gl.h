// OpenGL entry points, loaded at start-up through SDL_GL_GetProcAddress (no loader library).
// Only the OpenGL 3.3 core calls that OpenGL ES 3.0 also has are listed, so the same drawing
// code runs on a phone's ES context.
#pragma once
#include <GL/glcorearb.h>

// One list of pairs, a function pointer type from glcorearb.h and a name without its gl prefix.
// The list does nothing until a macro taking (type, name) is passed as X, which is then expanded
// once for each pair, so declarations and any other per-function code stay in step from this
// single place. Every line but the last must end in a backslash. Do not put a // comment inside:
// lines are joined before comments are removed, so it would swallow all the entries after it.
#define PELANGI_GL_FUNCTIONS(X)                                                                \
  X(PFNGLGETSTRINGPROC, GetString)                                                             \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                                         \
  X(PFNGLGETERRORPROC, GetError)                                                               \
  X(PFNGLVIEWPORTPROC, Viewport)                                                               \
  X(PFNGLSCISSORPROC, Scissor)                                                                 \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                                           \
  X(PFNGLCLEARDEPTHFPROC, ClearDepthf)                                                         \
  X(PFNGLCLEARPROC, Clear)                                                                     \
  X(PFNGLENABLEPROC, Enable)                                                                   \
  X(PFNGLDISABLEPROC, Disable)                                                                 \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                             \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                                             \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                             \
  X(PFNGLCOLORMASKPROC, ColorMask)                                                             \
  X(PFNGLCULLFACEPROC, CullFace)                                                               \
  X(PFNGLFRONTFACEPROC, FrontFace)                                                             \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                                     \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                                           \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                                         \
  X(PFNGLFINISHPROC, Finish)                                                                   \
  X(PFNGLCREATESHADERPROC, CreateShader)                                                       \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                                       \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                                     \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                                         \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                               \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                                       \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                                     \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                                       \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                                         \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                                       \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                             \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                                     \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                                           \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                           \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                                             \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                                             \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                                             \
  X(PFNGLUNIFORM3FPROC, Uniform3f)                                                             \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                                             \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                               \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                                           \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                                     \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                                           \
  X(PFNGLBUFFERDATAPROC, BufferData)                                                           \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                                     \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                                 \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                           \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                 \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                 \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                                         \
  X(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor)                                         \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                           \
  X(PFNGLDRAWELEMENTSPROC, DrawElements)                                                       \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced)                                     \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                                         \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                                   \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                                         \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                                     \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                           \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                                     \
  X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                                   \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                                 \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                           \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                                 \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                                       \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                   \
  X(PFNGLDRAWBUFFERSPROC, DrawBuffers)                                                         \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                                           \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                               \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                                         \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                               \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample)                   \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                 \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)

namespace pelangi::gl {

// Turns a pair into a variable declaration: X(PFNGLCLEARPROC, Clear) becomes "extern
// PFNGLCLEARPROC Clear;". These are function pointers, not functions, so a call is only possible
// once Load has filled them in, and code that may run earlier has to test a pointer first, as
// GpuCache::Stop does with DeleteBuffers. Being extern, each also needs exactly one definition in
// a source file.
#define PELANGI_GL_DECLARE(type, name) extern type name;
// Expands inside the namespace, so callers write gl::Clear(...) and the names cannot clash with
// the glClear style names of a system OpenGL header. The semicolons come from the helper macro,
// which is why this line has none. The helper is undefined right after, while the list itself
// stays defined for whoever includes this header and wants to expand it differently.
PELANGI_GL_FUNCTIONS(PELANGI_GL_DECLARE)
#undef PELANGI_GL_DECLARE

// Loads every entry point from the current context; false with the first missing name. The
// window's contexts come from SDL; another loader (EGL's, for a context made without a window)
// can be given.
bool Load(const char** missing);
// The lookup function receives the name of an entry point as a C string and returns its address.
// It is a plain function pointer, so a lambda can be passed only if it captures nothing. The
// context must be made current before the call, since entry points are looked up for that context.
// The pointers are single variables for the whole program, not one set per context, so all drawing
// code shares whatever was loaded. When the result is false, do not start the render passes, as
// they call these pointers without testing them.
bool Load(const char** missing, void* (*getProcAddress)(const char* name));

// The shading-language line in front of every shader: the one thing an ES build changes.
inline constexpr const char* kDesktopShaderHeader = "#version 330 core\n";
// ES fragment shaders have no default precision for float, and sampler2DShadow has none in any ES
// stage, so a shader using them without these lines would not compile. The #version directive has
// to come before everything else in a shader, so this text must be the very start of the source,
// with the precision lines after it. The closing newline keeps the first line of the shader body
// from running into the last statement.
inline constexpr const char* kEsShaderHeader =
    "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n";
#ifdef PELANGI_GLES
// The choice is made when compiling, not by looking at the context at run time, so an ES build
// expects an ES 3.0 context. PELANGI_GLES must be set the same way for every source file of a
// program: this is an inline variable, and C++ requires all its definitions to be identical.
inline constexpr const char* kShaderHeader = kEsShaderHeader;
#else
// Both headers stay defined in either build, so code that sets up another kind of context can
// still pass the one it needs to LinkProgram, while InterfacePass::Start and MeshPass::Start pass
// this default. Shader bodies must therefore keep to what both language versions accept and carry
// no #version line of their own.
inline constexpr const char* kShaderHeader = kDesktopShaderHeader;
#endif

}  // namespace pelangi::gl
