#pragma once
// The inner loops of value iteration over rows shared by shape (sharedShapeRows.hpp):
// Q-values of an action's outcomes, and backups of runs of states of one
// shape several states at a time in vector registers, 256 bits wide where
// the processor has them (chosen at run time), else 128. Each lane performs
// the scalar operations in their order, so every kernel gives the bits of
// the plain backup.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mdplab/core/wideVectors.hpp"

namespace mdplab::planning::kernels {

// One outcome of an action: its probability, its reward and the next
// state's index minus the state's own.
struct Outcome {
  double probability;
  double reward;
  std::ptrdiff_t offset;
};

// Shapes whose actions all have the same number of outcomes, in the counts
// common enough (a grid cell: four moves of three outcomes; an exit: one of
// one) to have a sweep with everything in registers.
enum Form : std::uint8_t { kGeneral, kFourByThree, kOneByOne };

// States a general sweep takes at a time.
inline constexpr std::size_t kBlock = 256;

using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

// Vector helpers; the vectors go by reference, which keeps 256-bit ones out
// of the calling convention of code built without them.
template <class Lanes>
[[gnu::always_inline]] inline void load(Lanes& x, const double* from) {
  std::memcpy(&x, from, sizeof x);
}
template <class Lanes>
[[gnu::always_inline]] inline void store(double* to, const Lanes& x) {
  std::memcpy(to, &x, sizeof x);
}
template <class Lanes>
[[gnu::always_inline]] inline void splat(Lanes& x, double value) {
  for (std::size_t i = 0; i < sizeof(Lanes) / sizeof(double); ++i) x[i] = value;
}

// p * (r + discount * V(next)) summed from 0 over the outcomes [o, end) in
// order; "here" points at the state's own value.
inline double qValue(const Outcome* o, const Outcome* end, double discount, const double* here) {
  double q = 0.0;
  for (; o != end; ++o) q += o->probability * (o->reward + discount * here[o->offset]);
  return q;
}

// qValue() of one action, outcomes [o, end), for count consecutive states;
// "here" points at the first one's value.
inline void qValues(const Outcome* o, const Outcome* end, double discount, const double* here, std::size_t count,
                    double* q) {
  std::fill(q, q + count, 0.0);
  const Pair d = {discount, discount};
  for (; o != end; ++o) {
    const Outcome& outcome = *o;
    const double* next = here + outcome.offset;
    const Pair p = {outcome.probability, outcome.probability}, r = {outcome.reward, outcome.reward};
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
      Pair sum, value;
      load(sum, q + i);
      load(value, next + i);
      store(q + i, Pair(sum + p * (r + d * value)));
    }
    for (; i < count; ++i) q[i] += outcome.probability * (outcome.reward + discount * next[i]);
  }
}

// The backups of at most kBlock consecutive states of one shape of no
// uniform form into out (v and out point at the first state's place): one
// action at a time over all of them. The shape's actions are [firstAction,
// lastAction), action a's outcomes outcomes[actionFirstOutcome[a] ..
// actionFirstOutcome[a + 1]).
template <class Index>
void sweepBlock(const Outcome* outcomes, const Index* actionFirstOutcome, Index firstAction, Index lastAction,
                double discount, const double* v, double* out, std::size_t count) {
  Index a = firstAction;
  if (a == lastAction) {
    std::fill(out, out + count, 0.0);
    return;
  }
  double best[kBlock];
  double q[kBlock];
  qValues(outcomes + actionFirstOutcome[a], outcomes + actionFirstOutcome[a + 1], discount, v, count, best);
  for (++a; a < lastAction; ++a) {
    qValues(outcomes + actionFirstOutcome[a], outcomes + actionFirstOutcome[a + 1], discount, v, count, q);
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2) {
      Pair x, b;
      load(x, q + i);
      load(b, best + i);
      store(best + i, Pair(x > b ? x : b));
    }
    for (; i < count; ++i)
      if (q[i] > best[i]) best[i] = q[i];
  }
  std::copy(best, best + count, out);
}

// The whole groups of lanes among count states of a shape of Actions
// actions of Outcomes outcomes each (the shape's outcomes in order from
// `outcome`): the shape's numbers stay in registers and each group of
// states goes through all its actions before it is stored. Returns how many
// states it did.
template <class Lanes, int Actions, int Outcomes>
[[gnu::always_inline]] inline std::size_t sweepLanes(const Outcome* outcome, double discount, const double* v,
                                                     double* out, std::size_t count) {
  constexpr std::size_t width = sizeof(Lanes) / sizeof(double);
  Lanes p[Actions][Outcomes], r[Actions][Outcomes];
  std::ptrdiff_t offset[Actions][Outcomes];
  for (int a = 0; a < Actions; ++a)
    for (int k = 0; k < Outcomes; ++k, ++outcome) {
      splat(p[a][k], outcome->probability);
      splat(r[a][k], outcome->reward);
      offset[a][k] = outcome->offset;
    }
  Lanes d;
  splat(d, discount);
  std::size_t i = 0;
  for (; i + width <= count; i += width) {
    const double* here = v + i;
    Lanes best{};
#pragma GCC unroll 4
    for (int a = 0; a < Actions; ++a) {
      Lanes q{};
#pragma GCC unroll 3
      for (int k = 0; k < Outcomes; ++k) {
        Lanes value;
        load(value, here + offset[a][k]);
        q += p[a][k] * (r[a][k] + d * value);
      }
      best = a == 0 ? q : (q > best ? q : best);
    }
    store(out + i, best);
  }
  return i;
}

#if MDPLAB_WIDE_VECTORS
template <int Actions, int Outcomes>
__attribute__((target("avx"))) std::size_t sweepWide(const Outcome* outcomes, double discount, const double* v,
                                                     double* out, std::size_t count) {
  return sweepLanes<Quad, Actions, Outcomes>(outcomes, discount, v, out, count);
}
#endif

// sweepLanes() four states at a time where the processor has 256-bit
// vectors, else two. The states past the last whole group are left to the
// caller; returns how many states it did.
template <int Actions, int Outcomes>
std::size_t sweepUniform(const Outcome* outcomes, double discount, const double* v, double* out, std::size_t count) {
#if MDPLAB_WIDE_VECTORS
  static const bool wide = __builtin_cpu_supports("avx");
  if (wide) return sweepWide<Actions, Outcomes>(outcomes, discount, v, out, count);
#endif
  return sweepLanes<Pair, Actions, Outcomes>(outcomes, discount, v, out, count);
}

}  // namespace mdplab::planning::kernels
