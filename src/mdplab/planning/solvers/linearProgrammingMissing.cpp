// The linear programming solver of a build without GLPK.
#include <stdexcept>

#include "mdplab/planning/solvers/linearProgramming.hpp"

namespace mdplab::planning {

bool linearProgrammingAvailable() { return false; }

Solution linearProgramming(const TabularMdp&, double, const LinearProgrammingSettings&) {
  throw std::runtime_error(
      "linear programming: this build of MdpLab has no LP solver (it needs GLPK: the Debian package libglpk-dev)");
}

}  // namespace mdplab::planning
