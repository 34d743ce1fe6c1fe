#include <png.h>

#include "api/lifecycle.h"
