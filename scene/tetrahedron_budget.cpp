/*
 * Adjusts the scene's tetrahedron bound from measured frame rates. MakeTetrahedronBudget fixes the
 * clamp range once. StepTetrahedronBudget is then called per measurement with the current bound:
 * it updates the slow and fast streaks and the hold timer stored in the TetrahedronBudget, and
 * returns the bound to use next.
 */
#include "scene/tetrahedron_budget.h"

#include <algorithm>
#include <cmath>

#include "scene/scene_model.h"

namespace tetrabloom {

TetrahedronBudget MakeTetrahedronBudget(std::uint16_t generationMax) {
  // A generationMax of 0 is treated as 1. The seed is cut to kTetrahedronLimit, so minimum never
  // exceeds maximum and the later std::clamp gets a valid range.
  const std::uint64_t seed = ParticleTetrahedra(std::max<std::int32_t>(generationMax, 1));
  return TetrahedronBudget{.minimum = std::min(seed, kTetrahedronLimit),
                           .maximum = kTetrahedronLimit};
}

std::uint64_t StepTetrahedronBudget(TetrahedronBudget& budget, std::uint64_t bound,
                                    std::uint64_t tetrahedra, float fps, float intervalMs) {
  if (std::isnan(fps)) return bound;
  budget.holdMs = std::max(0.0f, budget.holdMs - intervalMs);
  if (fps < kBudgetFloorFps) {
    budget.slowMs += intervalMs;
    ++budget.slowMeasurements;
    budget.fastMs = 0.0f;
  } else if (fps >= kBudgetRelaxFps) {
    budget.fastMs += intervalMs;
    budget.slowMs = 0.0f;
    budget.slowMeasurements = 0;
  } else {
    budget.slowMs = budget.fastMs = 0.0f;
    budget.slowMeasurements = 0;
  }

  std::uint64_t next = bound;
  if (budget.holdMs <= 0.0f) {
    if (budget.slowMs >= kBudgetReactMs && budget.slowMeasurements >= kBudgetReactMeasurements) {
      // Dividing before multiplying keeps the product within range. For example, a bound of 1000
      // with 600 tetrahedra gives 600 / 4 * 3 = 450.
      next = std::min(bound, tetrahedra) / 4 * 3;
    } else if (budget.fastMs >= kBudgetRelaxMs && tetrahedra >= bound / 8 * 7) {
      next = bound / 4 * 5;
    }
  }
  // If clamping brings the result back to the current bound, no hold starts and the streaks keep
  // running. A bound already at minimum therefore keeps its slow streak.
  next = std::clamp(next, budget.minimum, budget.maximum);
  // Any change, up or down, restarts both streaks, so the next decision needs a full new streak
  // after the hold.
  if (next != bound) {
    budget.holdMs = kBudgetHoldMs;
    budget.slowMs = budget.fastMs = 0.0f;
    budget.slowMeasurements = 0;
  }
  return next;
}

}  // namespace tetrabloom
