#include "mdplab/recordings/experiences.hpp"

namespace mdplab::recordings {

// The sets themselves (experiencesData.cpp, written by tools/experiences/generate.cpp).
std::span<const RecordedStep> tinyGridSteps();
std::span<const RecordedStep> bridgeSteps();
std::span<const RecordedStep> discountGridSteps();

std::span<const RecordedStep> recordedSteps(std::string_view testName) {
  // The noisy tiny grid and the coordinate-extractor set replay the records
  // of the tiny grid and the discount grid.
  if (testName == "1-tinygrid" || testName == "2-tinygrid-noisy") return tinyGridSteps();
  if (testName == "3-bridge") return bridgeSteps();
  if (testName == "4-discountgrid" || testName == "5-coord-extractor") return discountGridSteps();
  return {};
}

}  // namespace mdplab::recordings
