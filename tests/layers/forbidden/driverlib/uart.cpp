// A driver that reaches a model through "..": forbidden.
#include "../sim/models/uart.h"
