// The unit has no operating system in it.
#include <unistd.h>
