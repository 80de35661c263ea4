// The OpenGL entry points beyond OpenGL 1.1 that the engine calls, looked up
// by name once the draw thread has a current context. They live in VQ::gl so
// they never clash with the symbols that libGL exports under the same names.
// OpenGL back-end files only; draw thread only.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

// X-macro list of the 40 kept entry points: (name, pointer type).
#define VQ_GL_FUNCTIONS(X)                                               \
    /* shaders */                                                        \
    X(glCreateShader, PFNGLCREATESHADERPROC)                             \
    X(glShaderSource, PFNGLSHADERSOURCEPROC)                             \
    X(glCompileShader, PFNGLCOMPILESHADERPROC)                           \
    X(glAttachShader, PFNGLATTACHSHADERPROC)                             \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                     \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC)                               \
    X(glDeleteShader, PFNGLDELETESHADERPROC)                             \
    /* programs */                                                       \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                           \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC)                               \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                             \
    X(glUseProgram, PFNGLUSEPROGRAMPROC)                                 \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                   \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                           \
    X(glBindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                 \
    /* uniforms */                                                       \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                 \
    X(glUniform1f, PFNGLUNIFORM1FPROC)                                   \
    X(glUniform1i, PFNGLUNIFORM1IPROC)                                   \
    X(glUniform2fv, PFNGLUNIFORM2FVPROC)                                 \
    X(glUniform3fv, PFNGLUNIFORM3FVPROC)                                 \
    X(glUniform4fv, PFNGLUNIFORM4FVPROC)                                 \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                     \
    /* vertex attributes */                                              \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)               \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)       \
    X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)     \
    /* buffer objects */                                                 \
    X(glGenBuffers, PFNGLGENBUFFERSPROC)                                 \
    X(glBindBuffer, PFNGLBINDBUFFERPROC)                                 \
    X(glBufferData, PFNGLBUFFERDATAPROC)                                 \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                           \
    /* framebuffer objects */                                            \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                       \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                       \
    X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)             \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)         \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                 \
    /* renderbuffers */                                                  \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                     \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                     \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)               \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)       \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)               \
    /* other */                                                          \
    X(glClearDepthf, PFNGLCLEARDEPTHFPROC)                               \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC)

namespace VQ {

namespace gl {
#define VQ_GL_DECLARE(name, type) extern type name;
VQ_GL_FUNCTIONS(VQ_GL_DECLARE)
#undef VQ_GL_DECLARE

// How many entry points the table keeps.
constexpr int FunctionCount = 40;
} // namespace gl

// A function that returns the address of a GL entry point by name (null when
// unknown), as glfwGetProcAddress does.
using GLProcLookup = void* (*)(const char* name);

// Looks every kept entry point up with glfwGetProcAddress and checks that the
// current context can serve them: OpenGL 2.1 or later, framebuffer objects
// and glClearDepthf. Stops the program with a message naming what is missing
// otherwise. Draw thread only, once, with the context current.
void loadGLFunctions();

// The same with another lookup (tests). Returns an empty string when the
// context is fit, else the message that loadGLFunctions would stop with.
std::string loadGLFunctionsWith(GLProcLookup lookup);

// Judges a context from its version string (glGetString(GL_VERSION)) and its
// extension names joined by spaces. Returns an empty string when it is fit,
// else a message naming what is missing. Pure; any thread.
std::string checkGLContext(const std::string& version, const std::string& extensions);

// glGetString that reads a null answer as an empty string. Draw thread only.
std::string glString(GLenum name);

} // namespace VQ
