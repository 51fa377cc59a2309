// Each learner saved in the middle of an episode and restored into a fresh
// one of its kind: the copy continues exactly as the original, draw for
// draw, though it was built with another generator and has learnt nothing.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/agents/episodeLoop.hpp"
#include "mdplab/agents/learnerArchive.hpp"
#include "mdplab/agents/learnerFactory.hpp"
#include "mdplab/core/random.hpp"
#include "mdplab/gridworld/layouts.hpp"
#include "mdplab/gridworld/tilescapeEnvironment.hpp"

using mdplab::agents::EpisodeOutcome;
using mdplab::agents::QLearningAgent;
using mdplab::core::StepLimit;
using mdplab::gridworld::State;
using QKey = std::pair<State, mdplab::core::Action>;

namespace {

// An archive kept as a tree in memory.
struct Item {
  // kind says which field carries the payload: pair for key, place for state, value for number,
  // whole for count, items for list and group; noKey carries nothing.
  enum Kind { key, noKey, state, number, count, list, group } kind;
  QKey pair{};
  State place{};
  double value = 0;
  long long whole = 0;
  std::vector<Item> items{};
};

// Builds the tree as a learner's saveExtras calls it; open_ is a stack of the nests now open, and
// every put appends to the innermost one.
class TreeWriter final : public mdplab::agents::LearnerWriter<State> {
 public:
  // The root starts the stack; each openList or openGroup pushes one nest and each close pops one,
  // so balanced calls leave only the root.
  explicit TreeWriter(Item& root) : open_{&root} {}
  void key(const QKey& pair) override { put({.kind = Item::key, .pair = pair}); }
  void noKey() override { put({.kind = Item::noKey}); }
  void state(const State& state) override { put({.kind = Item::state, .place = state}); }
  void number(double value) override { put({.kind = Item::number, .value = value}); }
  void count(long long value) override { put({.kind = Item::count, .whole = value}); }
  void openList() override { open(Item::list); }
  void openGroup() override { open(Item::group); }
  void close() override { open_.pop_back(); }

 private:
  void put(Item item) { open_.back()->items.push_back(std::move(item)); }
  void open(Item::Kind kind) {
    put({.kind = kind});
    // This pointer into the parent's items stays valid: until the matching close, put appends only
    // to this child or to nests inside it, never to the vector that holds it.
    open_.push_back(&open_.back()->items.back());
  }
  std::vector<Item*> open_;
};

// Reads the tree back in the order written; reading an item of another kind
// than written, or past the end, throws.
class TreeReader final : public mdplab::agents::LearnerReader<State> {
 public:
  // Each entry pairs a nest with the index of its next unread child; reading starts at the root's
  // first child.
  explicit TreeReader(const Item& root) : reading_{{&root, 0}} {}
  QKey key() override { return next(Item::key).pair; }
  // Peeks without consuming: a noKey is consumed and gives nullopt; anything else is read as a
  // key, so another kind or the nest's end throws through next.
  std::optional<QKey> maybeKey() override {
    const auto& [nest, read] = reading_.back();
    const bool none = read < nest->items.size() && nest->items[read].kind == Item::noKey;
    if (!none) return next(Item::key).pair;
    next(Item::noKey);
    return std::nullopt;
  }
  State state() override { return next(Item::state).place; }
  double number() override { return next(Item::number).value; }
  long long count() override { return next(Item::count).whole; }
  std::size_t openList() override { return enter(Item::list); }
  void openGroup() override { enter(Item::group); }
  void close() override {
    // Leaving a nest with children unread is reported as a failure, so a restore that reads less
    // than was saved cannot pass unnoticed.
    EXPECT_EQ(reading_.back().second, reading_.back().first->items.size()) << "a nest left unread";
    reading_.pop_back();
  }
  // True only when every nest opened has been closed and all of the root's children were read.
  bool readAll() const { return reading_.size() == 1 && reading_.back().second == reading_.back().first->items.size(); }

 private:
  // The index advances before the kind check, so a mismatched item is consumed even though the
  // call throws.
  const Item& next(Item::Kind kind) {
    auto& [nest, read] = reading_.back();
    if (read >= nest->items.size()) throw std::logic_error("read past the items written");
    const Item& item = nest->items[read++];
    if (item.kind != kind) throw std::logic_error("read an item of another kind than written");
    return item;
  }
  // Consumes the list or group item and makes it the innermost nest; the child count lets openList
  // tell the caller how many entries follow.
  std::size_t enter(Item::Kind kind) {
    const Item& item = next(kind);
    reading_.emplace_back(&item, 0);
    return item.items.size();
  }
  std::vector<std::pair<const Item*, std::size_t>> reading_;
};

// Original and copy get identical settings; name always comes from kLearnerNames, so learnerKindOf
// finds it. lambda and planningSteps are set for the kinds that use them.
std::unique_ptr<QLearningAgent<State>> learner(std::string_view name, const mdplab::gridworld::TilescapePtr& grid) {
  return mdplab::agents::makeLearner<State>(
      *mdplab::agents::learnerKindOf(name),
      {.actionFn = mdplab::gridworld::TilescapeActions{grid}, .numTraining = 8, .epsilon = 0.3, .alpha = 0.5,
       .gamma = 0.9},
      {.lambda = 0.8, .planningSteps = 3});
}

// The learner's steps from the environment's state until the episode ends
// (or `steps` steps), without its start; the rewards.
std::vector<double> play(QLearningAgent<State>& agent, mdplab::gridworld::TilescapeEnvironment& environment,
                         int steps) {
  // One reward per step taken; fewer than steps means the episode reached a state with no actions.
  std::vector<double> rewards;
  for (int i = 0; i < steps; ++i) {
    const State state = environment.getCurrentState();
    // A state offering no actions ends the episode, so no action is chosen there.
    if (environment.getPossibleActions(state).empty()) break;
    const auto action = agent.chooseAction(state);
    const auto [next, reward] = environment.doAction(action);
    agent.observeTransition(state, *action, next, reward.value());
    rewards.push_back(reward.value());
  }
  return rewards;
}

// What follows: the episode under way finished, then whole episodes.
struct Continuation {
  std::vector<double> rewards;
  std::vector<double> returns;
  mdplab::core::Counter<QKey> table;
};
// The generator is taken by value, so the two calls in the test start from the same generator
// state. A fresh environment on the same layout is put at the saved position, and the agent is
// made to draw from this generator.
Continuation continueFrom(QLearningAgent<State>& agent, const mdplab::gridworld::TilescapeEnvironment& from,
                          mdplab::core::MersenneTwister generator) {
  mdplab::gridworld::TilescapeEnvironment environment(from.tilescape, generator);
  // Copying the position rather than resetting is what makes the continuation start in
  // mid-episode.
  environment.state = from.state;
  agent.drawFrom(generator);
  Continuation out;
  out.rewards = play(agent, environment, 200);
  // Closes the episode in progress before runLearningEpisodes runs 8 whole ones, each at most 200
  // steps with discount 0.9.
  agent.stopEpisode();
  mdplab::agents::runLearningEpisodes<State>(
      environment, agent, 8, 0.9, StepLimit{200},
      [&](long long, const EpisodeOutcome& outcome) { out.returns.push_back(outcome.discountedReturn); });
  out.table = agent.q_values.counter();
  return out;
}

TEST(LearnerArchive, EachLearnerRestoredMidEpisodeContinuesExactlyAsTheOriginal) {
  const auto grid = mdplab::gridworld::getMazeGrid();  // no episode ends within a few steps
  // Every named kind is saved and restored in turn; the trace names the failing one.
  for (const auto& [name, kind] : mdplab::agents::kLearnerNames) {
    SCOPED_TRACE(std::string(name));
    const auto original = learner(name, grid);
    mdplab::core::MersenneTwister generator(5);
    mdplab::gridworld::TilescapeEnvironment environment(grid, generator);
    original->drawFrom(generator);
    // Four warm-up episodes of at most 60 steps give the table and the extras something to save.
    mdplab::agents::runLearningEpisodes<State>(environment, *original, 4, 0.9, StepLimit{60},
                                               [](long long, const EpisodeOutcome&) {});
    environment.reset();
    // Saving after four steps of a new episode puts per-episode state into the archive, not only
    // state left over from finished episodes.
    original->startEpisode();
    ASSERT_EQ(play(*original, environment, 4).size(), 4u);  // an episode under way
    Item saved{.kind = Item::group};
    TreeWriter writer(saved);
    // saveExtras writes only what is specific to the learner; the table and the counters are
    // copied by assignment below.
    original->saveExtras(writer);

    // The copy has never drawn from the generator; continueFrom makes it draw from the same one as
    // the original.
    const auto copy = learner(name, grid);
    copy->q_values = original->q_values.counter();
    copy->episodesSoFar = original->episodesSoFar;
    copy->accumTrainRewards = original->accumTrainRewards;
    copy->episodeRewards = original->episodeRewards;
    TreeReader reader(saved);
    copy->restoreExtras(reader);
    // Every item saved must have been read back, with no nest left open.
    EXPECT_TRUE(reader.readAll());

    const Continuation expected = continueFrom(*original, environment, generator);
    // environment is passed by const reference, so the original's run leaves the position
    // unchanged and the copy starts from where the original did.
    const Continuation actual = continueFrom(*copy, environment, generator);
    EXPECT_EQ(actual.rewards, expected.rewards);
    EXPECT_EQ(actual.returns, expected.returns);
    EXPECT_TRUE(actual.table == expected.table);
  }
}

}  // namespace
