// Everything an application of the kernel uses.
#pragma once

#include "kernel/heap.h"
#include "kernel/queue.h"
#include "kernel/semaphore.h"
#include "kernel/sw_timer.h"
#include "kernel/task.h"
#include "kernel/types.h"
