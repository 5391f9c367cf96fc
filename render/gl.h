#pragma once
// OpenGL 3.3 core functions. Mesa's libGL exports every core entry point, so the
// prototypes are used directly instead of a loader.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>
