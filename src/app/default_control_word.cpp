/*
 * Defines the shared control word, constant-initialised before any code runs.
 */
#include "app/default_control_word.h"

namespace repair::app {

std::uint16_t DefaultControlWord = kInitialControlWord;

}  // namespace repair::app
