/*
 * Adapts a tabular model to the generative interface: a state's legal actions are those its rows
 * offer, listed in increasing number, and a draw follows the rows' probabilities.
 */
#include "mdplab/planning/generativeModel.hpp"

#include "mdplab/core/random.hpp"

namespace mdplab::planning {

void TabularGenerativeModel::legalActions(std::size_t s, std::vector<std::size_t>& out) const {
  out.clear();
  model_.withRows([&](const auto& rows) {
    for (std::size_t a = 0; a < model_.actions(); ++a)
      if (rows.offers(s, a)) out.push_back(a);
  });
}

Transition TabularGenerativeModel::sample(std::size_t s, std::size_t a, core::MersenneTwister& generator) const {
  Transition drawn = drawOutcome(model_, s, a, core::uniformFrom(generator));
  drawn.terminal = model_.isTerminal(drawn.next);
  return drawn;
}

}  // namespace mdplab::planning
