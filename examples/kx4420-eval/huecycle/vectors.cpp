// No interrupt of its own: the kernel's handlers and the catch-alls only.
#include "frame/vectors.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX4420> g_pfnVectors = vectors::build<vectors::Part::KX4420>();
