// A model's .hpp header that calls a driver: forbidden.
#pragma once
#include "driverlib/timer.h"
