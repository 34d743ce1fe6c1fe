#include "colour/cm_instance.h"
