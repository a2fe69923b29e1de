// The runner taking an image's own header: forbidden.
#include "frame/vectors.h"
#include "seam/image.h"
#include "sim/boards/board.h"
