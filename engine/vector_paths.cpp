/*
 * Probes the CPU for AVX2 once, during static initialisation, and seeds the process-wide switch
 * from it; useVectorPaths never sets it above that result.
 */
#include "engine/vector_paths.h"

namespace corva {

namespace {

bool cpuRunsVectorPaths() {
#ifdef CORVA_VECTOR_PATHS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

const bool available = cpuRunsVectorPaths();

}  // namespace

bool detail::vectorPathsSwitch = available;

bool vectorPathsAvailable() { return available; }

void useVectorPaths(bool on) { detail::vectorPathsSwitch = on && available; }

}  // namespace corva
