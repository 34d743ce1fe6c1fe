#include "colour/cm_instance.h"
#include "halftone/halftone_instance.h"
