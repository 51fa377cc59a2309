/*
 * Checks `TabularMdp` over caller-supplied compressed rows. It reads them in place, computes
 * Q-values, greedy choices and backups, and treats terminal states as value 0 with action -1. The
 * tests also check that it refuses faulty arrays with messages naming action and state, and that
 * the pair-row layout gives the same sweep results bit for bit as the per-action one. Finally,
 * they check that rewards per transition are folded into expected rewards, and that dense arrays
 * are refused by place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdplab/planning/tabularMdp.hpp"
#include "smallModels.hpp"

using mdplab::planning::SparseRowsView;
using mdplab::planning::TabularArrays;
using mdplab::planning::TabularIndex;
using mdplab::planning::TabularMdp;
using mdplab::planning::TabularOffset;

namespace {

// Three states, two actions in compressed rows. State 2 offers nothing;
// state 1 offers only action 0.
struct Arrays {
  // Action 0's rows are [0, 2) for state 0, [2, 3) for state 1, and empty for state 2. Action 1
  // has one entry for state 0 and empty rows after it.
  std::vector<TabularOffset> start0{0, 2, 3, 3}, start1{0, 1, 1, 1};
  std::vector<TabularIndex> column0{0, 1, 2}, column1{2};
  std::vector<double> p0{0.25, 0.75, 1.0}, p1{1.0};
  // Indexed s × 2 + a. The NaN sits at a pair with no entries, and the model is still accepted.
  std::vector<double> rewards{1.0, 2.0, -1.0, std::nan(""), 0.0, 0.0};  // S x A; (1, 1) not offered

  TabularArrays view() const {
    return {.states = 3,
            .actions = {{.rowStart = start0, .column = column0, .probability = p0},
                        {.rowStart = start1, .column = column1, .probability = p1}},
            .rewards = rewards};
  }
};

TEST(TabularMdp, ReadsTheCallersArraysInPlace) {
  const Arrays arrays;
  const TabularMdp model(arrays.view());
  EXPECT_EQ(model.states(), 3u);
  EXPECT_EQ(model.actions(), 2u);
  // 3 entries for action 0 plus 1 for action 1.
  EXPECT_EQ(model.transitions(), 4u);
  // Pointer equality shows that the model points into the caller's vectors, so they must outlive
  // it.
  EXPECT_EQ(model.columns(0), arrays.column0.data());
  EXPECT_EQ(model.probabilities(1), arrays.p1.data());
  EXPECT_TRUE(model.offers(0, 1));
  EXPECT_FALSE(model.offers(1, 1));
  EXPECT_FALSE(model.isTerminal(1));
  EXPECT_TRUE(model.isTerminal(2));
  // Q(0, 0) = 1 + 0.5 * (0.25 * 4 + 0.75 * 8); Q(0, 1) = 2 + 0.5 * 16.
  const std::vector<double> v{4.0, 8.0, 16.0};
  // 1 + 0.5 × (0.25 × 4 + 0.75 × 8) = 4.5, and 2 + 0.5 × 16 = 10, so the greedy choice at state 0
  // is action 1.
  EXPECT_DOUBLE_EQ(model.qValue(0, 0, 0.5, v.data()), 4.5);
  EXPECT_DOUBLE_EQ(model.qValue(0, 1, 0.5, v.data()), 10.0);
  EXPECT_EQ(model.greedy(0, 0.5, v.data()).action, 1);
  EXPECT_EQ(model.greedy(2, 0.5, v.data()).action, -1);
  EXPECT_EQ(model.backup(2, 0.5, v.data()), 0.0);
}

TEST(TabularMdp, RefusesEachFaultyModelNamingActionAndState) {
  struct Case {
    std::string fault;
    std::function<void(Arrays&)> spoil;
    std::string message;
  };
  // Each case spoils one array of a fresh `Arrays`. Its message must appear somewhere in `what()`,
  // not necessarily at the start. For example, 0.25 + 0.7 gives the 0.95 named in the first case.
  // A row whose only entry has probability 0 is refused for its sum of 0.
  const Case cases[] = {
      {"a row summing to less than 1", [](Arrays& a) { a.p0[1] = 0.7; }, "action 0, state 0: the probabilities sum to 0.95"},
      {"a negative probability", [](Arrays& a) { a.p0 = {1.25, -0.25, 1.0}; }, "action 0, state 0: the probability of next state 1 is negative"},
      {"a probability that is not a number", [](Arrays& a) { a.p1[0] = std::nan(""); }, "action 1, state 0: the probability of next state 2 is nan"},
      {"an infinite probability", [](Arrays& a) { a.p0[2] = INFINITY; }, "action 0, state 1: the probability of next state 2 is inf"},
      {"a next state off the model", [](Arrays& a) { a.column0[2] = 3; }, "action 0, state 1: next state 3 is outside 0..2"},
      {"a negative next state", [](Arrays& a) { a.column1[0] = -1; }, "action 1, state 0: next state -1 is outside 0..2"},
      {"row starts that go back", [](Arrays& a) { a.start0 = {0, 2, 1, 3}; }, "action 0, state 1: the row's entries [2, 1)"},
      {"row starts past the entries", [](Arrays& a) { a.start1 = {0, 1, 1, 2}; }, "action 1, state 2: the row's entries [1, 2) are not within the 1 entries"},
      {"too few row starts", [](Arrays& a) { a.start1 = {0, 1, 1}; }, "action 1: 3 row starts for 3 states (needs 4)"},
      {"an entry of zero probability alone", [](Arrays& a) { a.start1 = {0, 0, 0, 1}; a.column1 = {0}; a.p1 = {0.0}; }, "action 1, state 2: the probabilities sum to 0"},
      {"too few rewards", [](Arrays& a) { a.rewards.pop_back(); }, "rewards: 5 values for 3 states and 2 actions (needs 6)"},
      {"an offered pair's reward not finite", [](Arrays& a) { a.rewards[2] = -INFINITY; }, "action 0, state 1: the reward -inf is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Arrays arrays;
    c.spoil(arrays);
    try {
      const TabularMdp model(arrays.view());
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// 40 states and 3 actions, with terminal states and unoffered pairs.
TEST(TabularMdp, OneMatrixOfAllPairsGivesThePerActionMatricesBits) {
  const DenseModel dense = randomModel(40, 3, 7, 4, 5, 0.3);
  const TabularMdp perAction = dense.tabular();
  // The same rows, pair by pair: row s * A + a.
  std::vector<TabularOffset> start{0};
  std::vector<TabularIndex> column;
  std::vector<double> probability;
  for (std::size_t s = 0; s < dense.states; ++s)
    for (std::size_t a = 0; a < dense.actions; ++a) {
      for (std::size_t next = 0; next < dense.states; ++next)
        if (dense.at(a, s, next) != 0) {
          column.push_back(static_cast<TabularIndex>(next));
          probability.push_back(dense.at(a, s, next));
        }
      start.push_back(static_cast<TabularOffset>(column.size()));
    }
  const TabularMdp pairs = TabularMdp::fromPairRows(dense.states, dense.actions, start, column, probability, dense.r);
  EXPECT_EQ(pairs.transitions(), perAction.transitions());
  std::vector<double> v(dense.states), a(dense.states), b(dense.states);
  for (std::size_t s = 0; s < v.size(); ++s) v[s] = std::sin(static_cast<double>(s));
  perAction.sweep<false>(0.9, v.data(), a.data(), 0, v.size());
  pairs.sweep<false>(0.9, v.data(), b.data(), 0, v.size());
  // `EXPECT_EQ` demands equal bits, so both layouts must add the same terms in the same order.
  EXPECT_EQ(a, b);
  // The greedy sweep writes the same values and, in both layouts, the
  // action each state's own greedy choice names (-1 where terminal).
  std::vector<std::int32_t> policyOfPairs(dense.states), policyPerAction(dense.states);
  std::vector<double> c(dense.states);
  pairs.greedySweep(0.9, v.data(), c.data(), policyOfPairs.data());
  perAction.greedySweep(0.9, v.data(), b.data(), policyPerAction.data());
  EXPECT_EQ(b, a);
  EXPECT_EQ(c, a);
  // Each state's action from the greedy sweep must match `greedy` called on that state alone.
  for (std::size_t s = 0; s < dense.states; ++s) EXPECT_EQ(policyPerAction[s], perAction.greedy(s, 0.9, v.data()).action);
  EXPECT_EQ(policyOfPairs, policyPerAction);
}

TEST(TabularMdp, RewardsPerTransitionAreSummedIntoTheirExpectedForm) {
  const DenseModel dense = randomModel(12, 2, 3, 3, 4, 0.2);
  std::vector<double> perTransition(dense.p.size());
  std::vector<double> expected(dense.r.size(), 0.0);
  for (std::size_t a = 0; a < dense.actions; ++a)
    for (std::size_t s = 0; s < dense.states; ++s)
      for (std::size_t next = 0; next < dense.states; ++next) {
        // An arbitrary reward for each transition. Its expected form is the sum over next states
        // of p × r.
        const double r = std::cos(static_cast<double>(a * 100 + s * 10 + next));
        perTransition[(a * dense.states + s) * dense.states + next] = r;
        expected[s * dense.actions + a] += dense.at(a, s, next) * r;
      }
  const TabularMdp model = TabularMdp::fromDense(dense.states, dense.actions, dense.p, perTransition);
  // Only offered pairs are compared; unoffered ones have no entries to weight a reward.
  for (std::size_t s = 0; s < dense.states; ++s)
    for (std::size_t a = 0; a < dense.actions; ++a)
      if (model.offers(s, a)) {
        EXPECT_DOUBLE_EQ(model.reward(s, a), expected[s * dense.actions + a]) << s << ", " << a;
      }
}

TEST(TabularMdp, RefusesFaultyDenseArraysByPlace) {
  DenseModel dense = randomModel(4, 2, 1);
  // Makes one dense probability negative. The refusal must name the action, the state, the next
  // state and the value -0.5.
  dense.at(1, 2, 3) = -0.5;
  try {
    (void)dense.tabular();
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "action 1, state 2: the probability of next state 3 is negative (-0.5)");
  }
}

}  // namespace
