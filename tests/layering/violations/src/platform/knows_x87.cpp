// The two bottom layers know nothing of each other.
#include "x87/extended.h"
