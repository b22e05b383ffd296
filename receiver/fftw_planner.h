#pragma once

#include <mutex>

namespace korvatelis {

// FFTW's planner is not thread-safe, and receivers and waterfalls run in several threads: every
// plan is made and destroyed under this lock.
std::mutex& FftwPlannerMutex();

}  // namespace korvatelis
