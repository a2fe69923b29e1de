// The kernel's public header, which takes a private one of its sources:
// each include is allowed, but kernel/ and kernel/src/ then include each
// other in a circle.
#pragma once
#include "kernel/src/list.h"
