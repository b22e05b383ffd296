/*
 * Gives every caller the same mutex, built once on first use.
 */
#include "receiver/fftw_planner.h"

namespace korvatelis {

std::mutex& FftwPlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace korvatelis
