#include "frame/vectors.h"

#include "blinky_task.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors =
    vectors::build<vectors::Part::KX5810>({{67, xButtonsHandler}});  // GPIO port J, the buttons
