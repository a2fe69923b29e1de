/*
 * Defines the KX5810 vector table for the stackdepth image.
 */
#include "frame/vectors.h"

// The ELF checks look this symbol up by name.
extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors =
    vectors::build<vectors::Part::KX5810>({});
