#pragma once
// Which code the circuit solvers run: the vector paths (the main circuit's Newton step,
// the output stage's integration and the steady blocks' sample loop in AVX2 vectors) or
// the baseline code. Both compute every value the same way, so the samples are equal bit
// for bit; the vector paths are only faster. They exist in x86-64 builds, and are on by
// default on CPUs that have AVX2.

namespace corva {

// Whether this build and CPU have the vector paths, and the switch that turns them on
// (only where they are available) or off for the whole process, to run the baseline
// code. Call it while no block renders. The products never switch: used by tests only,
// and by the render tool, to compare the two paths.
bool vectorPathsAvailable();
void useVectorPaths(bool on);

namespace detail {
extern bool vectorPathsSwitch;
}  // namespace detail

// Whether the solvers use the vector paths now. Read inline: the output stage asks once
// per oversampled sample.
inline bool vectorPathsOn() { return detail::vectorPathsSwitch; }

}  // namespace corva
