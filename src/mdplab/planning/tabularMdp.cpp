/*
 * Builds and checks the tabular model's storage, where each action is a sparse matrix of rows: row
 * starts, next states, probabilities and optional rewards per transition. The main constructor
 * checks every row through checkRows(), sets up one reward per state-action pair and estimates the
 * memory used. fromPairRows() and fromDense() do their own first checks, reshape their input into
 * TabularArrays and hand it to that constructor. The shared-shape constructor takes rows already
 * built. Every refusal throws std::invalid_argument with a message naming the action, state and
 * value.
 */
#include "mdplab/planning/tabularMdp.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace mdplab::planning {

namespace {

// A row offers its action when its probabilities sum to 1 within this.
constexpr double kSumSlack = 1e-9;

// Numbers in their shortest form that reads back the same.
template <class Part>
void put(std::ostringstream& text, const Part& part) {
  // std::to_chars without a format writes the shortest text that reads back as the same double, so
  // a refused 0.1 shows as 0.1 rather than a long rounding.
  if constexpr (std::is_floating_point_v<Part>) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, part).ptr;
    text.write(digits, end - digits);
  } else {
    text << part;
  }
}

// Writes the parts in order, each through put(), and throws the text; every check in this file
// reports through it.
template <class... Parts>
[[noreturn]] void refuse(const Parts&... parts) {
  std::ostringstream text;
  (put(text, parts), ...);
  throw std::invalid_argument(text.str());
}

// Checks one action's matrix: row starts, next states, probabilities and the
// sum of every row. Returns its entries.
std::size_t checkRows(const SparseRowsView& m, std::size_t a, std::size_t states) {
  if (m.stride == 0) refuse("action ", a, ": the row stride is 0");
  if (states == 0) return 0;
  // The last state's row reads the row start at (states - 1) * stride and the one after it; e.g. 3
  // states with stride 2 read up to index 5, so 6 row starts are needed.
  const std::size_t needed = (states - 1) * m.stride + 2;
  if (m.rowStart.size() < needed)
    refuse("action ", a, ": ", m.rowStart.size(), " row starts for ", states, " states (needs ", needed, ")");
  if (m.column.size() != m.probability.size())
    refuse("action ", a, ": ", m.column.size(), " next states but ", m.probability.size(), " probabilities");
  // Rewards per transition are optional, but when present they pair one to one with the entries.
  if (!m.reward.empty() && m.reward.size() != m.probability.size())
    refuse("action ", a, ": ", m.reward.size(), " rewards per transition for ", m.probability.size(), " entries");
  std::size_t entries = 0;
  for (std::size_t s = 0; s < states; ++s) {
    const TabularOffset begin = m.rowStart[s * m.stride], end = m.rowStart[s * m.stride + 1];
    if (begin < 0 || end < begin || static_cast<std::size_t>(end) > m.probability.size())
      refuse("action ", a, ", state ", s, ": the row's entries [", begin, ", ", end, ") are not within the ",
             m.probability.size(), " entries");
    entries += static_cast<std::size_t>(end - begin);
    double sum = 0.0;
    for (TabularOffset k = begin; k < end; ++k) {
      const TabularIndex next = m.column[k];
      const double p = m.probability[k];
      if (next < 0 || static_cast<std::size_t>(next) >= states)
        refuse("action ", a, ", state ", s, ": next state ", next, " is outside 0..", states - 1);
      if (!std::isfinite(p)) refuse("action ", a, ", state ", s, ": the probability of next state ", next, " is ", p);
      if (p < 0) refuse("action ", a, ", state ", s, ": the probability of next state ", next, " is negative (", p, ")");
      if (!m.reward.empty() && !std::isfinite(m.reward[k]))
        refuse("action ", a, ", state ", s, ": the reward of next state ", next, " is not finite (", m.reward[k], ")");
      if (!m.reward.empty() && std::fabs(m.reward[k]) > kLargestReward)
        refuse("action ", a, ", state ", s, ": the reward of next state ", next, " is beyond +-1e100 (",
               m.reward[k], ")");
      sum += p;
    }
    // An empty row means the state does not offer the action and skips the sum test. Any other row
    // must sum to 1 within kSumSlack, e.g. 0.3 + 0.7.
    if (begin != end && !(std::fabs(sum - 1.0) <= kSumSlack))
      refuse("action ", a, ", state ", s, ": the probabilities sum to ", sum,
             ", not 1 (a state that does not offer the action has no entries in its row)");
  }
  return entries;
}

}  // namespace

TabularMdp::TabularMdp(TabularArrays arrays)
    : states_(arrays.states), actions_(arrays.actions.size()), start_(arrays.start), owner_(std::move(arrays.owner)) {
  const std::size_t actionCount = actions_;
  // These come first because checkRows() and the memory count below compute states - 1 from the
  // state count.
  if (states_ == 0) refuse("a model needs at least one state");
  if (actionCount == 0) refuse("a model needs at least one action");
  if (states_ > static_cast<std::size_t>(std::numeric_limits<TabularIndex>::max()))
    refuse("a model holds at most ", std::numeric_limits<TabularIndex>::max(), " states, not ", states_);
  if (start_ >= states_) refuse("the start state ", start_, " is outside 0..", states_ - 1);
  bool everyRowRewarded = true;
  for (std::size_t a = 0; a < actionCount; ++a) {
    const SparseRowsView& m = arrays.actions[a];
    transitions_ += checkRows(m, a, states_);
    // An action no state offers has no entries to reward.
    everyRowRewarded = everyRowRewarded && (!m.reward.empty() || m.probability.empty());
    // A null reward pointer marks an action that has no rewards per transition.
    rows_.push_back({m.rowStart.data(), m.stride, m.column.data(), m.probability.data(),
                     m.reward.empty() ? nullptr : m.reward.data()});
    // Actions viewed out of one matrix of all pairs share its entries: counted once.
    memoryBytes_ += ((states_ - 1) * m.stride + 2) / m.stride * sizeof(TabularOffset);
    // An action adds its entries' bytes only when its probability array differs from the previous
    // action's, and adds reward bytes only when rewards per transition are kept.
    if (a == 0 || m.probability.data() != arrays.actions[a - 1].probability.data())
      memoryBytes_ += m.probability.size() * (sizeof(TabularIndex) + sizeof(double)) +
                      (arrays.keepTransitionRewards ? m.reward.size() * sizeof(double) : 0);
  }
  // One matrix of all pairs holds a state's rows side by side: its sweep
  // takes the states one by one, reading the entries in order.
  pairRows_ = actionCount > 1 && rows_[0].stride == actionCount &&
              std::all_of(rows_.begin(), rows_.end(), [&](const Rows& m) { return m.column == rows_[0].column; });
  if (arrays.keepTransitionRewards && !everyRowRewarded)
    refuse("rewards per transition are kept only when every action has one per entry");
  keepTransitionRewards_ = arrays.keepTransitionRewards;

  const std::size_t pairs = states_ * actionCount;
  if (!arrays.rewards.empty()) {
    if (arrays.rewards.size() != pairs)
      refuse("rewards: ", arrays.rewards.size(), " values for ", states_, " states and ", actionCount,
             " actions (needs ", pairs, ")");
    // Only pairs the state offers are checked; the values given for other pairs are accepted as
    // they are.
    for (std::size_t s = 0; s < states_; ++s)
      for (std::size_t a = 0; a < actionCount; ++a)
        if (offers(s, a)) {
          const double reward = arrays.rewards[s * actionCount + a];
          if (!std::isfinite(reward)) refuse("action ", a, ", state ", s, ": the reward ", reward, " is not finite");
          if (std::fabs(reward) > kLargestReward)
            refuse("action ", a, ", state ", s, ": the reward ", reward, " is beyond +-1e100");
        }
    // rewards_ points into the given rewards rather than a copy, so they must outlive the model;
    // fromDense() passes rewards held by the owner it hands over.
    rewards_ = arrays.rewards.data();
  } else {
    if (!everyRowRewarded) refuse("rewards: none given, and not every action has rewards per transition");
    // The expected reward of each pair: its transitions' rewards weighted by
    // their probabilities, summed in the row's order.
    auto summed = std::make_shared<std::vector<double>>(pairs, 0.0);
    for (std::size_t s = 0; s < states_; ++s)
      for (std::size_t a = 0; a < actionCount; ++a) {
        const Rows& m = rows_[a];
        const Row r = row(s, a);
        double sum = 0.0;
        for (TabularOffset k = r.begin; k < r.end; ++k) sum += m.probability[k] * m.reward[k];
        (*summed)[s * actionCount + a] = sum;
      }
    rewards_ = summed->data();
    // summedRewards_ owns the buffer rewards_ points into, which keeps it alive as long as the
    // model.
    summedRewards_ = std::move(summed);
  }
  // Past this point only kept rewards per transition are read.
  if (!keepTransitionRewards_)
    for (Rows& m : rows_) m.reward = nullptr;
  memoryBytes_ += pairs * sizeof(double);
}

TabularMdp::TabularMdp(SharedShapeRows rows, std::size_t actions, std::size_t start)
    : states_(rows.size()), actions_(actions), start_(start), keepTransitionRewards_(true) {
  // Memory comes from the shared-shape rows; transitions are counted by visiting every listed next
  // state of every state.
  memoryBytes_ = rows.memoryBytes();
  for (std::size_t s = 0; s < states_; ++s)
    rows.forEachNext(s, [&](std::size_t, double) { ++transitions_; });
  shapes_ = std::make_shared<const SharedShapeRows>(std::move(rows));
}

TabularMdp TabularMdp::fromPairRows(std::size_t states, std::size_t actions, std::span<const TabularOffset> rowStart,
                                    std::span<const TabularIndex> column, std::span<const double> probability,
                                    std::span<const double> rewards, std::shared_ptr<const void> owner,
                                    std::size_t start) {
  if (actions == 0) refuse("a model needs at least one action");
  // All pairs sit in one sparse matrix, with pair (s, a) at row s * actions + a, so states *
  // actions + 1 row starts are needed.
  if (rowStart.size() != states * actions + 1)
    refuse(rowStart.size(), " row starts for ", states, " states and ", actions, " actions (needs ",
           states * actions + 1, ")");
  TabularArrays arrays{.states = states, .actions = {}, .rewards = rewards, .owner = std::move(owner), .start = start};
  // Action a views the row starts from index a with stride actions; e.g. with 2 actions, state 1's
  // action 1 reads row starts 3 and 4. All views share column and probability, which meets the
  // constructor's test for one matrix of all pairs when actions > 1.
  for (std::size_t a = 0; a < actions; ++a)
    arrays.actions.push_back({.rowStart = rowStart.subspan(a), .column = column, .probability = probability,
                              .stride = actions});
  return TabularMdp(std::move(arrays));
}

TabularMdp TabularMdp::fromDense(std::size_t states, std::size_t actions, std::span<const double> transitions,
                                 std::span<const double> rewards, std::size_t start) {
  // transitions holds action a, state s, next state n at (a * states + s) * states + n.
  const std::size_t cells = actions * states * states;
  if (transitions.size() != cells)
    refuse("transitions: ", transitions.size(), " values for ", actions, " actions and ", states,
           " states (needs ", cells, ")");
  // With one state the two reward layouts have the same size and are read per pair. With 2 states
  // and 3 actions there are 12 cells and 6 pairs, so 12 rewards are read per transition.
  const bool perTransition = rewards.size() == cells && cells != states * actions;
  if (!perTransition && rewards.size() != states * actions)
    refuse("rewards: ", rewards.size(), " values for ", states, " states and ", actions, " actions (needs ",
           states * actions, ", or ", cells, " per transition)");

  // The matrices' rows and, for rewards per transition, their sums; owned
  // together, viewed by the model.
  struct Owned {
    std::vector<std::vector<TabularOffset>> rowStart;
    std::vector<std::vector<TabularIndex>> column;
    std::vector<std::vector<double>> probability;
    std::vector<double> rewards;
  };
  auto owned = std::make_shared<Owned>();
  owned->rewards.assign(states * actions, 0.0);
  for (std::size_t a = 0; a < actions; ++a) {
    auto& starts = owned->rowStart.emplace_back();
    auto& columns = owned->column.emplace_back();
    auto& probabilities = owned->probability.emplace_back();
    starts.reserve(states + 1);
    starts.push_back(0);
    for (std::size_t s = 0; s < states; ++s) {
      const double* row = transitions.data() + (a * states + s) * states;
      double expected = 0.0;
      for (std::size_t next = 0; next < states; ++next) {
        const double p = row[next];
        if (!std::isfinite(p)) refuse("action ", a, ", state ", s, ": the probability of next state ", next, " is ", p);
        if (p < 0) refuse("action ", a, ", state ", s, ": the probability of next state ", next, " is negative (", p, ")");
        // Zero probabilities are dropped, so an all-zero row leaves the state not offering the
        // action; row sums are checked later by checkRows().
        if (p == 0.0) continue;
        columns.push_back(static_cast<TabularIndex>(next));
        probabilities.push_back(p);
        if (perTransition) {
          const double r = rewards[(a * states + s) * states + next];
          if (!std::isfinite(r))
            refuse("action ", a, ", state ", s, ": the reward of next state ", next, " is not finite (", r, ")");
          // Rewards per transition are folded into the pair's expected reward and not kept, so the
          // constructor checks the size bound on the expected value, not on each reward.
          expected += p * r;
        }
      }
      starts.push_back(static_cast<TabularOffset>(columns.size()));
      // Pair rewards are laid out state by state, at s * actions + a, in both the input and the
      // result.
      owned->rewards[s * actions + a] = perTransition ? expected : rewards[s * actions + a];
    }
  }
  TabularArrays arrays{.states = states, .actions = {}, .rewards = owned->rewards, .start = start};
  for (std::size_t a = 0; a < actions; ++a)
    arrays.actions.push_back({.rowStart = owned->rowStart[a], .column = owned->column[a],
                              .probability = owned->probability[a]});
  // Moving owned moves only the pointer, so the vectors stay where the views taken above point.
  arrays.owner = std::move(owned);
  return TabularMdp(std::move(arrays));
}

}  // namespace mdplab::planning
