// The processor's loop while an address is watched: the plain loop plus a look at pc before
// every instruction.
#include "cpu/execute_slice.h"

int32_t cpu_execute_watched(Machine& m, int32_t budget) { return execute_slice<true>(m, budget); }
