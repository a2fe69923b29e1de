/*
 * Routes the ADC0 sequence 0 interrupt to xADCSeq0Handler through the vector table.
 */
#include "frame/vectors.h"
#include "adc_task.h"

extern "C" KX_VECTOR_TABLE vectors::Table<vectors::Part::KX5810> g_pfnVectors =
    vectors::build<vectors::Part::KX5810>({{INT_ADC0SS0, xADCSeq0Handler}});
