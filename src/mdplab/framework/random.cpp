#include "mdplab/framework/random.hpp"

namespace framework {

std::mt19937& generator() {
  static std::mt19937 instance{std::random_device{}()};
  return instance;
}

void seedGenerator(std::uint32_t seed) { generator().seed(seed); }

}  // namespace framework
