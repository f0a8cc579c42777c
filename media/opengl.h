// The OpenGL 1.1 and GLU headers. Windows' GL header needs the system header
// first; everywhere else the GL headers stand alone.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glu.h>
