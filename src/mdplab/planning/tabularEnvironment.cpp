/*
 * Runs a tabular model as an environment. The constructor names actions by their decimal numbers
 * and stores each distinct set of offered actions once, then places the environment at the model's
 * start. step() checks that the current state offers the action, then picks the outcome by walking
 * its row with one uniform draw. doAction() first turns the name into a number, then wraps the
 * reward as a core::Number.
 */
#include "mdplab/planning/tabularEnvironment.hpp"

#include <charconv>
#include <map>
#include <stdexcept>
#include <string>

#include "mdplab/core/random.hpp"

namespace mdplab::planning {

TabularEnvironment::TabularEnvironment(std::shared_ptr<const TabularMdp> model, core::MersenneTwister& generator)
    : model_(std::move(model)), generator_(&generator) {
  const std::size_t actions = model_->actions();
  for (std::size_t a = 0; a < actions; ++a) names_.push_back(std::to_string(a));
  // States that offer the same actions share one list (a handful on most models).
  std::map<std::vector<bool>, std::uint32_t> known;
  std::vector<bool> mask(actions);
  listOf_.resize(model_->states());
  for (std::size_t s = 0; s < model_->states(); ++s) {
    for (std::size_t a = 0; a < actions; ++a) mask[a] = model_->offers(s, a);
    // try_emplace keeps the index first given to a mask, so a state whose mask was already seen
    // reuses that list and a new mask appends one; e.g. masks 1101, 0000, 1101 give lists 0, 1, 0.
    const auto [entry, added] = known.try_emplace(mask, static_cast<std::uint32_t>(offered_.size()));
    if (added) {
      core::ActionList& list = offered_.emplace_back();
      for (std::size_t a = 0; a < actions; ++a)
        if (mask[a]) list.push_back(names_[a]);
    }
    listOf_[s] = entry->second;
  }
  reset();
}

std::size_t TabularEnvironment::actionNumber(const core::Action& name) const {
  std::size_t a = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), a);
  // The whole name must parse as a number below the action count, so "2a" and "" are refused,
  // while "02" reads as 2.
  if (error != std::errc{} || end != name.data() + name.size() || a >= names_.size())
    throw std::invalid_argument("not an action of this model: \"" + name + "\"");
  return a;
}

std::pair<TabularState, double> TabularEnvironment::step(std::size_t action) {
  const auto s = static_cast<std::size_t>(state_);
  if (action >= model_->actions() || !model_->offers(s, action))
    throw std::invalid_argument("action " + std::to_string(action) + " is not offered in state " + std::to_string(s));
  // The first entry whose running sum passes the draw; the last entry of
  // positive probability if rounding leaves the sum just short of it (the
  // first entry if none has any).
  const double draw = core::uniformFrom(*generator_);
  bool first = true;
  std::size_t next = 0;
  double reward = 0.0, sum = 0.0;
  // A zero-probability entry is kept only as a first fallback and never stops the walk. With
  // probabilities 0.2, 0.5, 0.3 and a draw of 0.6, the running sums are 0.2 and then 0.7, so the
  // walk stops at the second entry.
  model_->forEachOutcome(s, action, [&](std::size_t to, double p, double r) {
    if (first || p != 0.0) {
      next = to;
      reward = r;
      first = false;
    }
    if (p == 0.0) return true;
    sum += p;
    return !(draw < sum);
  });
  state_ = static_cast<TabularState>(next);
  return {state_, reward};
}

std::pair<TabularState, core::Number> TabularEnvironment::doAction(const core::Action& action) {
  const auto [next, reward] = step(actionNumber(action));
  return {next, core::Number(reward)};
}

}  // namespace mdplab::planning
