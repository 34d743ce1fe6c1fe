#include "cmht/cmht.h"
#include "base/memory.h"
