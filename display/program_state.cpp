#include "display/program_state.h"

ProgramState programState;
