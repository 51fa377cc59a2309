#pragma once
// Where an agent stands and which way it heads (Configuration), and all the
// engine keeps about one agent (AgentState).
#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "mdplab/board/positions.hpp"

namespace mdplab::board {

// A value: moves make new configurations rather than change one.
class Configuration {
 public:
  Configuration(Position pos, Action direction) : pos(pos), direction(std::move(direction)) {}

  const Position& getPosition() const { return pos; }
  const Action& getDirection() const { return direction; }
  bool isInteger() const;

  // The configuration one vector further on, heading the vector's way; a
  // standing move keeps the heading. No legality test.
  Configuration generateSuccessor(const Vector& vector) const;

  // "(x,y)=(1, 2), North"
  std::string toString() const;
  std::size_t hash() const;

  friend bool operator==(const Configuration&, const Configuration&) = default;
  friend auto operator<=>(const Configuration&, const Configuration&) = default;

  Position pos;
  Action direction;
};

class AgentState {
 public:
  AgentState(const Configuration& startConfiguration, bool isRoamer)
      : start(startConfiguration), configuration(startConfiguration), isRoamer(isRoamer) {}

  // Copies every field; configurations are values, so sharing them is moot.
  AgentState copy() const { return *this; }

  // Nothing while the agent is off the board.
  std::optional<Position> getPosition() const;
  // Needs a configuration: fails for an agent off the board.
  const Action& getDirection() const;

  // "Roamer: (x,y)=(1, 2), North" or "Ghost: ..."; "(off the board)" without a configuration.
  std::string toString() const;
  std::size_t hash() const;

  // Only the configuration and the scared timer take part.
  friend bool operator==(const AgentState& a, const AgentState& b) {
    return a.configuration == b.configuration && a.scaredTimer == b.scaredTimer;
  }
  friend std::partial_ordering operator<=>(const AgentState& a, const AgentState& b) {
    if (auto c = a.configuration <=> b.configuration; c != 0) return c;
    return a.scaredTimer <=> b.scaredTimer;
  }

  Configuration start;
  std::optional<Configuration> configuration;
  bool isRoamer;
  int scaredTimer = 0;
  int numCarrying = 0;
  int numReturned = 0;
};

std::ostream& operator<<(std::ostream& out, const Configuration& configuration);
std::ostream& operator<<(std::ostream& out, const AgentState& agentState);

}  // namespace mdplab::board

template <>
struct std::hash<mdplab::board::Configuration> {
  std::size_t operator()(const mdplab::board::Configuration& c) const { return c.hash(); }
};
template <>
struct std::hash<mdplab::board::AgentState> {
  std::size_t operator()(const mdplab::board::AgentState& s) const { return s.hash(); }
};
