// The batched grid world and crawler: many copies stepped by one C++ call,
// each copy a numbered environment of its own.
// Copy i of a grid world draws from a generator of its own, so that seeded
// with the seed of a single GridWorld it takes that environment's very steps.
#include <pybind11/stl.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "crawlerCore.hpp"
#include "gridWorldCore.hpp"
#include "vectorEnv.hpp"

namespace mdplab::python {

namespace {

// A copy of a grid world: a generator of its own and the world's tables
// (the binding keeps the world alive). The world and the current state come
// after the generator, on the cache line of its place in its words: a step
// touches one line fewer.
struct GridCopy {
  core::MersenneTwister generator{};
  const GridWorldCore* world = nullptr;
  int current = 0;

  int stateCount() const { return world->stateCount(); }
  int actionCount() const { return world->actionCount(); }
  bool offers(int state, int action) const { return world->offers(state, action); }
  int reset() { return current = world->startIndex(); }
  agents::NumberedOutcome step(int action) {
    const auto outcome = world->dynamics().step(current, world->takenAction(current, action), generator);
    current = outcome.state;
    return {outcome.state, outcome.reward, outcome.terminal};
  }
  void save(std::ostream& out) const { out << generator << ' '; }
  void restore(std::istream& in) { in >> generator; }
};

// A copy of the crawler: the move tables, shared, and the body's x of its own.
struct CrawlerCopy {
  const CrawlerCore* world;
  double x;
  int current = 0;

  int stateCount() const { return world->stateCount(); }
  int actionCount() const { return world->actionCount(); }
  bool offers(int state, int action) const { return world->offers(state, action); }
  int reset() { return current = world->startState(); }
  agents::NumberedOutcome step(int action) {
    const Step moved = world->move(current, action, x);
    current = moved.state;
    return moved;
  }
  void save(std::ostream& out) const { out << x << ' '; }
  void restore(std::istream& in) {
    if (in >> x && !std::isfinite(x)) in.setstate(std::ios::failbit);
  }
};

using VectorGrid = VectorEnv<GridCopy>;
using VectorCrawler = VectorEnv<CrawlerCopy>;

template <class Vector>
void bindCommon(py::class_<Vector>& type) {
  type.def_property_readonly("num_envs", &Vector::size)
      .def("reset", &Vector::reset)
      .def("step", &Vector::step, py::arg("actions"))
      .def("masks_of", &Vector::masksOf, py::arg("states"))
      .def_property_readonly("states", &Vector::states)
      .def("save_state", &Vector::save)
      .def("restore_state", &Vector::restore, py::arg("saved"));
}

}  // namespace

void bindVectorEnvs(py::module_& module) {
  py::class_<VectorGrid> grid(module, "VectorGridCore", "Copies of one grid world stepped together");
  grid.def(py::init([](const GridWorldCore& world, std::size_t copies, long long maxSteps) {
             return std::make_unique<VectorGrid>(std::vector<GridCopy>(copies, GridCopy{.world = &world}), maxSteps,
                                                 actionMasks(world));
           }),
           py::arg("world"), py::arg("num_envs"), py::arg("max_steps"), py::keep_alive<1, 2>())
      .def("seed",
           [](VectorGrid& vector, const std::vector<std::uint32_t>& seeds) {
             if (seeds.size() != vector.size()) throw std::invalid_argument("one seed per environment");
             for (std::size_t i = 0; i < seeds.size(); ++i) vector.copies()[i].generator.seed(seeds[i]);
           },
           py::arg("seeds"));
  bindCommon(grid);
  py::class_<VectorCrawler> crawler(module, "VectorCrawlerCore", "Copies of the crawler stepped together");
  crawler
      .def(py::init([](std::size_t copies, long long maxSteps) {
             auto world = std::make_shared<const CrawlerCore>();
             std::vector<CrawlerCopy> crawlers(copies, CrawlerCopy{world.get(), world->position()});
             return std::make_unique<VectorCrawler>(std::move(crawlers), maxSteps, actionMasks(*world),
                                                    std::move(world));
           }),
           py::arg("num_envs"), py::arg("max_steps"))
      .def_property_readonly("positions", [](const VectorCrawler& vector) {
        py::array_t<double> xs(static_cast<py::ssize_t>(vector.size()));
        double* out = xs.mutable_data();
        for (const CrawlerCopy& copy : vector.copies()) *out++ = copy.x;
        return xs;
      });
  bindCommon(crawler);
}

}  // namespace mdplab::python
