#include "base/memory.h"
#include "halftone/halftone_instance.h"
