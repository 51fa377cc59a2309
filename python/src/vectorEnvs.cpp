// The batched grid world and crawler: many copies stepped by one C++ call.
// Copy i of a grid world draws from a generator of its own, so that seeded
// with the seed of a single GridWorld it takes that environment's very steps.
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "bindings.hpp"
#include "crawlerCore.hpp"
#include "gridWorldCore.hpp"
#include "vectorEnv.hpp"

namespace mdplab::python {

namespace {

// A grid world's copies: one numbered world (its tables; the binding keeps
// it alive), a generator per copy.
class GridCopies {
 public:
  GridCopies(const GridWorldCore& world, std::size_t copies) : world_(&world), generators_(copies) {}

  int actionCount() const { return world_->actionCount(); }
  int start(std::size_t) const { return world_->startIndex(); }
  gridworld::GridDynamics::Outcome step(std::size_t copy, int state, int action) {
    return world_->dynamics().step(state, action, generators_[copy]);
  }
  void seed(const std::vector<std::uint32_t>& seeds) {
    if (seeds.size() != generators_.size()) throw std::invalid_argument("one seed per environment");
    for (std::size_t i = 0; i < seeds.size(); ++i) generators_[i].seed(seeds[i]);
  }
  void save(std::ostream& out) const {
    for (const auto& generator : generators_) out << generator << ' ';
  }
  void restore(std::istream& in) {
    for (auto& generator : generators_) in >> generator;
  }
  const GridWorldCore& core() const { return *world_; }

 private:
  const GridWorldCore* world_;
  std::vector<core::MersenneTwister> generators_;
};

// The crawler's copies: the move tables once, each copy's body x.
class CrawlerCopies {
 public:
  explicit CrawlerCopies(std::size_t copies) : world_(std::make_shared<CrawlerCore>()), xs_(copies, world_->position()) {}

  int actionCount() const { return world_->actionCount(); }
  int start(std::size_t) const { return world_->startState(); }
  gridworld::GridDynamics::Outcome step(std::size_t copy, int state, int action) {
    const Step moved = world_->move(state, action, xs_[copy]);
    return {moved.state, moved.reward, false};
  }
  void save(std::ostream& out) const {
    for (const double x : xs_) out << x << ' ';
  }
  void restore(std::istream& in) {
    for (double& x : xs_) in >> x;
  }
  const std::vector<double>& positions() const { return xs_; }
  const CrawlerCore& core() const { return *world_; }

 private:
  std::shared_ptr<CrawlerCore> world_;
  std::vector<double> xs_;
};

using VectorGrid = VectorEnv<GridCopies>;
using VectorCrawler = VectorEnv<CrawlerCopies>;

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
             return std::make_unique<VectorGrid>(GridCopies(world, copies), copies, maxSteps, actionMasks(world));
           }),
           py::arg("world"), py::arg("num_envs"), py::arg("max_steps"), py::keep_alive<1, 2>())
      .def("seed", [](VectorGrid& vector, const std::vector<std::uint32_t>& seeds) { vector.world().seed(seeds); },
           py::arg("seeds"));
  bindCommon(grid);
  py::class_<VectorCrawler> crawler(module, "VectorCrawlerCore", "Copies of the crawler stepped together");
  crawler
      .def(py::init([](std::size_t copies, long long maxSteps) {
             CrawlerCopies crawlers(copies);
             auto masks = actionMasks(crawlers.core());
             return std::make_unique<VectorCrawler>(std::move(crawlers), copies, maxSteps, std::move(masks));
           }),
           py::arg("num_envs"), py::arg("max_steps"))
      .def_property_readonly("positions", [](const VectorCrawler& vector) {
        const auto& xs = vector.world().positions();
        return py::array_t<double>(static_cast<py::ssize_t>(xs.size()), xs.data());
      });
  bindCommon(crawler);
}

}  // namespace mdplab::python
