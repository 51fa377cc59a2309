#pragma once
// Module util: the Counter, randomness, probability helpers, numbers and
// process helpers.
#include "util/counter.hpp"
#include "util/hashing.hpp"
#include "util/numbers.hpp"
#include "util/probability.hpp"
#include "util/process.hpp"
#include "util/random.hpp"
