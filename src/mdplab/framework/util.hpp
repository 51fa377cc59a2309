#pragma once
// Module util: the Counter, randomness, probability helpers, numbers,
// containers, matrices and process helpers. (The time limits and output muting
// live with the game loop, the recorded experience sets in mdplab/recordings.)
#include "mdplab/framework/containers.hpp"
#include "mdplab/framework/counter.hpp"
#include "mdplab/framework/fixedRandom.hpp"
#include "mdplab/framework/hashing.hpp"
#include "mdplab/framework/lookup.hpp"
#include "mdplab/framework/matrices.hpp"
#include "mdplab/framework/numbers.hpp"
#include "mdplab/framework/probability.hpp"
#include "mdplab/framework/process.hpp"
#include "mdplab/framework/random.hpp"
