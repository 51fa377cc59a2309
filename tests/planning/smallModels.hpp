#pragma once
// Small tabular models for the tests, dense beside their tabular form, and
// their optimum found by brute force: every deterministic policy evaluated
// by Gaussian elimination, the best value of each state kept.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "mdplab/planning/tabularMdp.hpp"

struct DenseModel {
  std::size_t states, actions;
  std::vector<double> p;  // A x S x S
  std::vector<double> r;  // S x A
  double& at(std::size_t a, std::size_t s, std::size_t next) { return p[(a * states + s) * states + next]; }
  double at(std::size_t a, std::size_t s, std::size_t next) const { return p[(a * states + s) * states + next]; }
  bool offers(std::size_t s, std::size_t a) const {
    for (std::size_t next = 0; next < states; ++next)
      if (at(a, s, next) != 0) return true;
    return false;
  }
  mdplab::planning::TabularMdp tabular() const { return mdplab::planning::TabularMdp::fromDense(states, actions, p, r); }
};

// A random model: each offered pair has up to `successors` next states;
// state 0 and every terminal-th state offer nothing, and each other pair is
// left out with probability `unoffered` (one action always stays).
inline DenseModel randomModel(std::size_t states, std::size_t actions, std::uint32_t seed, int successors = 3,
                              std::size_t terminalEvery = 0, double unoffered = 0.0) {
  std::mt19937 words(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::uniform_int_distribution<std::size_t> pick(0, states - 1);
  DenseModel m{states, actions, std::vector<double>(actions * states * states, 0.0), std::vector<double>(states * actions)};
  for (std::size_t s = 0; s < states; ++s) {
    const bool terminal = terminalEvery > 0 && s % terminalEvery == 0;
    for (std::size_t a = 0; a < actions; ++a) {
      m.r[s * actions + a] = 2.0 * uniform(words) - 1.0;
      if (terminal || (a > 0 && uniform(words) < unoffered)) continue;
      double total = 0.0;
      for (int k = 0; k < successors; ++k) {
        const double w = 0.05 + uniform(words);
        m.at(a, s, pick(words)) += w;
        total += w;
      }
      for (std::size_t next = 0; next < states; ++next) m.at(a, s, next) /= total;
    }
  }
  return m;
}

// Solves (I - discount P) v = r for one policy (dense, partial pivoting).
inline std::vector<double> evaluateDense(const DenseModel& m, const std::vector<int>& policy, double discount) {
  const std::size_t n = m.states;
  std::vector<double> a(n * (n + 1), 0.0);
  for (std::size_t s = 0; s < n; ++s) {
    a[s * (n + 1) + s] = 1.0;
    if (policy[s] < 0) continue;
    const auto act = static_cast<std::size_t>(policy[s]);
    for (std::size_t t = 0; t < n; ++t) a[s * (n + 1) + t] -= discount * m.at(act, s, t);
    a[s * (n + 1) + n] = m.r[s * m.actions + act];
  }
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t i = c + 1; i < n; ++i)
      if (std::fabs(a[i * (n + 1) + c]) > std::fabs(a[pivot * (n + 1) + c])) pivot = i;
    for (std::size_t j = 0; j <= n; ++j) std::swap(a[c * (n + 1) + j], a[pivot * (n + 1) + j]);
    for (std::size_t i = 0; i < n; ++i) {
      if (i == c) continue;
      const double f = a[i * (n + 1) + c] / a[c * (n + 1) + c];
      for (std::size_t j = c; j <= n; ++j) a[i * (n + 1) + j] -= f * a[c * (n + 1) + j];
    }
  }
  std::vector<double> v(n);
  for (std::size_t s = 0; s < n; ++s) v[s] = a[s * (n + 1) + n] / a[s * (n + 1) + s];
  return v;
}

struct Optimum {
  std::vector<double> values;
  std::vector<int> policy;  // greedy under the values, lowest action on ties
};

// The best value of every state over all deterministic policies.
inline Optimum bruteForce(const DenseModel& m, double discount) {
  const std::size_t n = m.states;
  std::vector<std::vector<int>> choices(n);
  for (std::size_t s = 0; s < n; ++s)
    for (std::size_t a = 0; a < m.actions; ++a)
      if (m.offers(s, a)) choices[s].push_back(static_cast<int>(a));
  std::vector<std::size_t> place(n, 0);
  Optimum best{std::vector<double>(n, -INFINITY), std::vector<int>(n, -1)};
  for (;;) {
    std::vector<int> policy(n, -1);
    for (std::size_t s = 0; s < n; ++s)
      if (!choices[s].empty()) policy[s] = choices[s][place[s]];
    const std::vector<double> v = evaluateDense(m, policy, discount);
    for (std::size_t s = 0; s < n; ++s) best.values[s] = std::max(best.values[s], v[s]);
    std::size_t s = 0;
    for (; s < n; ++s) {
      if (choices[s].empty()) continue;
      if (++place[s] < choices[s].size()) break;
      place[s] = 0;
    }
    if (s == n) break;
  }
  for (std::size_t s = 0; s < n; ++s) {
    double top = -INFINITY;
    for (int a : choices[s]) {
      double q = m.r[s * m.actions + static_cast<std::size_t>(a)];
      for (std::size_t t = 0; t < n; ++t) q += discount * m.at(static_cast<std::size_t>(a), s, t) * best.values[t];
      if (q > top) {
        top = q;
        best.policy[s] = a;
      }
    }
  }
  return best;
}
