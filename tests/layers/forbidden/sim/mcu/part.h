// A part that knows the page: forbidden (sim/mcu has a rule of its own).
#pragma once
#include "sim/models/uart.h"
#include "sim/web/web_server.h"
