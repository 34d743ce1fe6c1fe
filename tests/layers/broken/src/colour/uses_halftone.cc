#include "halftone/halftone_instance.h"
#include "base/memory.h"
