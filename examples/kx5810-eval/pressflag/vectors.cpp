/*
 * Routes the interrupt shared by both buttons to xButtonsHandler through the vector table.
 */
#include "frame/vectors.h"
#include "bsp/kx5810-eval/rtos_hw_drivers.h"
#include "led_task.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors =
    vectors::build<vectors::Part::KX5810>({{BUTTONS_INT, xButtonsHandler}});
