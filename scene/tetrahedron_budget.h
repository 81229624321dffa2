// The scene's tetrahedron bound, following the frame rate the frame loop measures, so the saver
// stays smooth on a machine without a GPU and may fill the scene on a fast one.
//
// The rule, fed once per measurement (every third frame) with the rate and the wall time the
// measurement covers:
// - Below kBudgetFloorFps for kBudgetReactMs and at least kBudgetReactMeasurements measurements
//   in a row, the bound tightens to 3/4 of the smaller of itself and the scene's tetrahedra (so
//   it acts at once on a scene below the bound). One slow frame, or a slow second after a window
//   switch or a reset, is never enough.
// - At or above kBudgetRelaxFps for kBudgetRelaxMs in a row, while the scene fills at least 7/8
//   of the bound, it relaxes by 5/4. Between the two rates nothing changes (the hysteresis).
// - After a change the rule holds still for kBudgetHoldMs: the population needs time to follow
//   (particles leave as they fly out or end their generation), and acting on the old rate would
//   overshoot.
// - The bound stays within [the tetrahedra of the first particle at GenerationMax, 2^20]. A NaN
//   rate is no measurement; an infinite one (three frames in one tick) is fast.
#pragma once

#include <cstdint>

namespace tetrabloom {

inline constexpr float kBudgetFloorFps = 30.0f;
inline constexpr float kBudgetRelaxFps = 45.0f;
inline constexpr float kBudgetReactMs = 1500.0f;
inline constexpr int kBudgetReactMeasurements = 5;
inline constexpr float kBudgetRelaxMs = 5000.0f;
inline constexpr float kBudgetHoldMs = 3000.0f;

struct TetrahedronBudget {
  std::uint64_t minimum;  // the first particle alone at its last generation
  std::uint64_t maximum;
  float slowMs = 0.0f;  // time in a row below the floor
  int slowMeasurements = 0;
  float fastMs = 0.0f;  // time in a row at or above the relax rate
  float holdMs = 0.0f;  // time left before the rule may act again
};

TetrahedronBudget MakeTetrahedronBudget(std::uint16_t generationMax);

// One measurement: fps over intervalMs of wall time. Returns the bound to use from now on.
std::uint64_t StepTetrahedronBudget(TetrahedronBudget& budget, std::uint64_t bound,
                                    std::uint64_t tetrahedra, float fps, float intervalMs);

}  // namespace tetrabloom
