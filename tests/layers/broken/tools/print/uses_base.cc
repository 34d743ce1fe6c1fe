#include "base/memory.h"
#include "cmht/cmht.h"
