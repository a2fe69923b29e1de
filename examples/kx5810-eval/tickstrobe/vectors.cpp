/*
 * Builds the vector table with xTimerHandler replacing the catch-all at INT_TIMER0A.
 */
#include "frame/vectors.h"
#include "timer_task.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors =
    vectors::build<vectors::Part::KX5810>({{INT_TIMER0A, xTimerHandler}});
