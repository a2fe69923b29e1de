// A folder that no rule covers: reported.
#include "seam/hw.h"
