#pragma once
// Module util: the Counter, randomness, probability helpers, numbers,
// containers, matrices and process helpers. (The time limits and output muting
// live with the game loop, the recorded experience sets in mdplab/recordings.)
#include "mdplab/core/containers.hpp"
#include "mdplab/core/counter.hpp"
#include "mdplab/core/fixedRandom.hpp"
#include "mdplab/core/hashing.hpp"
#include "mdplab/core/matrices.hpp"
#include "mdplab/core/numbers.hpp"
#include "mdplab/core/probability.hpp"
#include "mdplab/core/process.hpp"
#include "mdplab/core/random.hpp"
