#pragma once
// Discrete distributions: normalising, drawing one or many outcomes, the
// probability of an outcome, a biased coin; plus nearestPoint and sign.
// Each function makes exactly the uniform draws its comment states.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mdplab/core/counter.hpp"
#include "mdplab/core/random.hpp"

namespace mdplab::core {

template <class T>
struct IsCounter : std::false_type {};
template <class K>
struct IsCounter<Counter<K>> : std::true_type {};

// A new Counter of value / total; the argument itself when the total is 0.
template <class Key>
Counter<Key> normalize(const Counter<Key>& counter) {
  const double total = counter.totalCount();
  if (total == 0) return counter;
  Counter<Key> result;
  result.reserve(counter.size());
  for (const auto& [key, value] : counter) result[key] = value / total;
  return result;
}

// A new sequence of element / sum; the sequence itself when the sum is 0.
inline std::vector<double> normalize(const std::vector<double>& vector) {
  double sum = 0;
  for (double v : vector) sum += v;
  if (sum == 0) return vector;
  std::vector<double> result;
  result.reserve(vector.size());
  for (double v : vector) result.push_back(v / sum);
  return result;
}

namespace detail {
// Weights come from callers' data: a NaN, infinite or negative weight, or
// none above 0, would still "choose" an outcome, silently.
inline void checkWeights(const std::vector<double>& weights, const char* function) {
  double sum = 0;
  for (double w : weights) {
    if (!(w >= 0 && w <= std::numeric_limits<double>::max()))
      throw std::invalid_argument(std::string(function) + ": a weight must be finite and not negative, not " +
                                  std::to_string(w));
    sum += w;
  }
  if (!(sum > 0)) throw std::invalid_argument(std::string(function) + ": the weights must not all be 0");
}

inline std::vector<double> normalizedUnlessOne(const std::vector<double>& weights) {
  double sum = 0;
  for (double w : weights) sum += w;
  return sum == 1 ? weights : normalize(weights);
}

// Position of one draw: goes on only while the draw is strictly greater
// than the running total; never past the last position.
inline std::size_t samplePosition(const std::vector<double>& weights, double u) {
  if (weights.empty()) throw std::invalid_argument("sample: empty distribution");
  std::size_t i = 0;
  double total = weights[0];
  while (u > total && i + 1 < weights.size()) total += weights[++i];
  return i;
}

template <class Key>
std::pair<std::vector<double>, std::vector<Key>> sortedByKey(const Counter<Key>& counter) {
  std::vector<std::pair<Key, double>> items(counter.begin(), counter.end());
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::pair<std::vector<double>, std::vector<Key>> result;
  for (auto& [key, value] : items) {
    result.first.push_back(value);
    result.second.push_back(key);
  }
  return result;
}
}  // namespace detail

// One outcome of weights over values (normalised unless they sum to exactly 1).
// One draw.
template <class T>
T sample(const std::vector<double>& weights, const std::vector<T>& values) {
  if (values.size() < weights.size()) throw std::invalid_argument("sample: weights need their outcomes");
  if (!weights.empty()) detail::checkWeights(weights, "sample");
  const std::vector<double> w = detail::normalizedUnlessOne(weights);
  const double u = random();
  return values[detail::samplePosition(w, u)];
}

// One key of a Counter, its entries sorted by key. One draw.
template <class Key>
Key sample(const Counter<Key>& distribution) {
  auto [weights, keys] = detail::sortedByKey(distribution);
  return sample(weights, keys);
}

template <class Key>
Key sampleFromCounter(const Counter<Key>& counter) {
  return sample(counter);
}

namespace detail {
// Positions of ascending draws: a draw equal to a running total passes on to
// the next position; never past the last one.
inline std::vector<std::size_t> nSamplePositions(const std::vector<double>& weights,
                                                 const std::vector<double>& sortedDraws) {
  std::vector<std::size_t> positions;
  positions.reserve(sortedDraws.size());
  std::size_t pos = 0;
  double cdf = weights[0];
  for (double draw : sortedDraws) {
    while (draw >= cdf && pos + 1 < weights.size()) cdf += weights[++pos];
    positions.push_back(pos);
  }
  return positions;
}
}  // namespace detail

// n outcomes from n draws made up front and sorted, so the result is grouped
// in distribution order. n draws.
template <class T>
std::vector<T> nSample(const std::vector<double>& weights, const std::vector<T>& values, std::size_t n) {
  if (values.size() < weights.size() || weights.empty()) throw std::invalid_argument("nSample: weights need their outcomes");
  detail::checkWeights(weights, "nSample");
  const std::vector<double> w = detail::normalizedUnlessOne(weights);
  std::vector<double> draws(n);
  for (double& d : draws) d = random();
  std::sort(draws.begin(), draws.end());
  std::vector<T> samples;
  samples.reserve(n);
  for (std::size_t pos : detail::nSamplePositions(w, draws)) samples.push_back(values[pos]);
  return samples;
}

// A sequence of (probability, element) pairs, not normalised: the first
// element whose running total reaches the draw, or nothing. One draw.
template <class T>
std::optional<T> chooseFromDistribution(const std::vector<std::pair<double, T>>& distribution) {
  for (const auto& [probability, element] : distribution)
    if (!(probability >= 0 && probability <= std::numeric_limits<double>::max()))
      throw std::invalid_argument("chooseFromDistribution: a probability must be finite and not negative, not " +
                                  std::to_string(probability));
  const double u = random();
  double base = 0.0;
  for (const auto& [probability, element] : distribution) {
    base += probability;
    if (u <= base) return element;
  }
  return std::nullopt;
}

// A map from outcome to weight: drawn as sample() draws from a Counter. One draw.
template <class Key>
std::optional<Key> chooseFromDistribution(const Counter<Key>& distribution) {
  return sample(distribution);
}

template <class Map>
  requires(!IsCounter<Map>::value && requires(const Map& m) { m.begin()->first; })
std::optional<typename Map::key_type> chooseFromDistribution(const Map& distribution) {
  return sample(Counter<typename Map::key_type>(distribution));
}

// Sum of the weights of the positions whose outcome equals value. No draw.
template <class T>
double getProbability(const T& value, const std::vector<double>& weights, const std::vector<T>& values) {
  double total = 0.0;
  const std::size_t n = std::min(weights.size(), values.size());
  for (std::size_t i = 0; i < n; ++i)
    if (values[i] == value) total += weights[i];
  return total;
}

// True exactly when one uniform draw is below p. One draw.
inline bool flipCoin(double p) { return random() < p; }

// Each coordinate plus 0.5, truncated towards zero.
inline std::pair<int, int> nearestPoint(std::pair<double, double> position) {
  return {static_cast<int>(std::trunc(position.first + 0.5)), static_cast<int>(std::trunc(position.second + 0.5))};
}

inline int sign(double x) { return x >= 0 ? 1 : -1; }

}  // namespace mdplab::core
