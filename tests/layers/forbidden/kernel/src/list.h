// A private header of the kernel's sources, on the public one.
#pragma once
#include "kernel/task.h"
