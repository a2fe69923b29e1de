// The model's own header: allowed.
#pragma once
#include "regs/uart.h"
