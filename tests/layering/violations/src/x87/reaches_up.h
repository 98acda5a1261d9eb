// A lower layer that reaches up: the check must name it.
#include "console/console_output.h"
