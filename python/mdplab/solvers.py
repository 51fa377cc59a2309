"""Planning and learning, in C++: whole runs in one call, results as NumPy arrays.

The solvers ask the environment (a wrapper's unwrapped one) to run
themselves: a GridWorld or TabularMDP runs value iteration on its model
(run_value_iteration), a GridWorld, Crawler or TabularEnv runs a learner's
whole episodes (run_learner_episodes) and makes a step-by-step learner
(make_learner)."""
import math
import numbers
import warnings

from . import _mdplab
from ._env import whole

KINDS = ("batch", "cyclic", "prioritized")
# Planning to a tolerance without iterations stops after this many sweeps.
MOST_TOLERANCE_ROUNDS = _mdplab.MOST_TOLERANCE_ROUNDS
# The largest reward magnitude the learners and grid worlds take.
LARGEST_REWARD = _mdplab.LARGEST_REWARD
# The episodes after which Q-learning stops exploring and learning, unless
# told otherwise: the tilescape program's default, shared by q_learning,
# QLearningAgent, the sweep's runs and the sweep's command line.
DEFAULT_TRAINING = _mdplab.DEFAULT_TRAINING_EPISODES

# The environments that plan and those that learn, as a wrong one is told.
_PLANNING = "GridWorld"
_LEARNING = "GridWorld or Crawler or TabularEnv"


def _unwrapped(env, method, kinds):
    """The environment under any wrapper, which must offer `method`:
    TypeError naming the kinds that do otherwise."""
    env = getattr(env, "unwrapped", env)
    if not callable(getattr(env, method, None)):
        raise TypeError(f"needs a {kinds} environment, not {type(env).__name__}")
    return env


def _between_0_and_1(name, value):
    """The value as a float; ValueError where it is outside [0, 1] (or NaN),
    where a run would hang or learn nonsense."""
    value = float(value)
    if not 0.0 <= value <= 1.0:
        raise ValueError(f"{name} must be between 0 and 1, not {value!r}")
    return value


def _count(name, value, most):
    """A whole number from 0 to most (the C++ call's own type), or
    ValueError naming it."""
    count = whole(name, value)
    if not 0 <= count <= most:
        raise ValueError(f"{name} must be a whole number from 0 to {most}, not {value!r}")
    return count


def _rates(epsilon, alpha, discount):
    return (_between_0_and_1("epsilon", epsilon), _between_0_and_1("alpha", alpha),
            _between_0_and_1("discount", discount))


def value_iteration(env, discount, iterations=None, tolerance=None, kind="batch", stopping=None, threads=1):
    """Value iteration on a GridWorld's MDP or a TabularMDP: (values, policy, report).

    values[s] is the value of state s, policy[s] the greedy action index (-1
    where the state offers none), report a dict with the same keys for every
    planner and model: kind, iterations, sweeps, backups, residual,
    largest_change, converged and seconds (see REPORT below). kind: "batch"
    (every state from the last sweep's values, 100 iterations by default),
    "cyclic" (one state per iteration, in place, 1000 by default) or
    "prioritized" (prioritized sweeping, 100).

    On a TabularMDP told neither iterations nor a tolerance, value iteration
    runs to the tolerance TabularMDP.default_tolerance (1e-9).

    With a tolerance, batch sweeps (cyclic: rounds over every state) go on
    until the largest change of one is at most tolerance, within iterations
    if given; prioritized sweeping takes it as its threshold and runs until
    nothing is left to sweep; converged says whether the values settled.
    Without iterations it stops after MOST_TOLERANCE_ROUNDS sweeps (rounds,
    backups per state), and values that diverge (no exit in reach with
    discount 1) raise ValueError; stopped there before the values settled,
    it warns (RuntimeWarning). Ctrl-C raises KeyboardInterrupt.

    kind "gauss_seidel" sweeps in place, state after state (100 sweeps by
    default).

    stopping, for batch sweeps to a tolerance t (g the discount, V* the
    optimal values): "span" stops once the span of a sweep's changes,
    max(TV - V) - min(TV - V), is at most t and moves the values to the
    middle of the bounds those changes put on the optimum: they are then
    within g / (1 - g) * t / 2 of V*, and on a model without terminal
    states the greedy policy loses at most g / (1 - g) * t. "change" stops
    once no value changes by more than t: the values within g / (1 - g) * t
    of V*, the policy losing at most 2 g / (1 - g) * t. For the same
    guarantee the span rule never stops later, and mostly far sooner. None
    (the default) is the span rule for batch sweeps to a tolerance with a
    discount below 1, the change rule otherwise.

    threads: the threads sharing each batch sweep, 1 by default; the values
    are the same bits for any count (see THREADS in mdplab.exact).

    REPORT, the keys of every planner's report (the exact solvers' too):
    kind (the kind, or the solver's name: "policy_iteration",
    "modified_policy_iteration", "linear_programming"); iterations (sweeps,
    single-state turns for cyclic and prioritized, improvements or simplex
    iterations; on a GridWorld without a tolerance, the iterations asked
    for); sweeps (passes over the whole model); backups (values written as
    the max over a state's actions); residual (the last sweep's largest
    change or span, the last update's change for prioritized sweeping on a
    GridWorld without a tolerance, else the Bellman residual max
    abs(TV - V)); largest_change (the residual where it is the last sweep's
    or round's largest change, inf before any, else None); converged
    (stopped because the values settled); seconds (the run's time).
    """
    discount = _between_0_and_1("discount", discount)
    model = _unwrapped(env, "run_value_iteration", _PLANNING)
    if tolerance is None and iterations is None:
        tolerance = getattr(model, "default_tolerance", None)
    tolerance = None if tolerance is None else float(tolerance)
    if stopping is None:
        stopping = "span" if kind == "batch" and tolerance is not None and discount < 1 else "change"
    values, policy, report = model.run_value_iteration(discount, iterations, tolerance, kind, stopping,
                                                       thread_count(threads))
    if tolerance is not None and iterations is None and not report["converged"]:
        warnings.warn(f"value iteration stopped after {report['iterations']} iterations without reaching the "
                      f"tolerance {tolerance:g} (residual {report['residual']:g}): give it more iterations",
                      RuntimeWarning, stacklevel=2)
    return values, policy, report


def thread_count(threads):
    """threads as an int; ValueError unless it is 1 or more."""
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral) or threads < 1:
        raise ValueError(f"threads must be a whole number, 1 or more, not {threads!r}")
    return int(threads)


def q_learning(env, episodes, epsilon, alpha, discount, seed=None, train=None):
    """Q-learning for whole episodes, in C++: (q_table, returns).

    q_table[s, a] is the learnt Q-value (NaN where s does not offer a),
    returns[i] the discounted return of episode i. On a GridWorld the run is
    the one of `tilescape -t -a q -k EPISODES -e EPSILON -l ALPHA -d DISCOUNT
    --seed SEED`: with the same seed, the same returns. train: the episodes
    after which exploration and learning stop (100 by default, as the program
    has it). seed=None draws from the environment's own generator. On a
    Crawler every episode is env.max_steps steps long; on a TabularEnv an
    episode ends in a state that offers no action or after env.max_steps steps.
    """
    return run_learner("q", env, episodes, epsilon, alpha, discount, seed, train)


def run_learner(agent, env, episodes, epsilon, alpha, discount, seed=None, train=None, lambda_=0.9,
                planning_steps=10):
    """The learner named as tilescape's -a names it, for whole episodes in C++: (q_table, returns), as q_learning."""
    env = _unwrapped(env, "run_learner_episodes", _LEARNING)
    return learn(agent, env, episodes, env.max_steps, _rates(epsilon, alpha, discount), seed, train, lambda_,
                 planning_steps)


def learn(agent, env, episodes, steps, rates, seed, train, lambda_=0.9, planning_steps=10, records=False):
    """What run_learner runs once it has checked its arguments, and what the
    sweeps' runs run: whole episodes of the learner named `agent` on env (a
    GridWorld, Crawler or TabularEnv itself), each ended after `steps` steps
    (the crawler's all that long), with rates (epsilon, alpha, discount) as
    given. (q_table, returns); with records=True (a GridWorld or Crawler,
    seed and train given) (q_table, records), records holding each
    episode's discounted and undiscounted return, steps and truncation."""
    learner = {"agent": str(agent), "lambda_": float(lambda_),
               "planning_steps": _count("planning_steps", planning_steps, 2**31 - 1)}
    episodes = _count("episodes", episodes, 2**31 - 1)
    train = None if train is None else _count("train", train, 2**63 - 1)
    if records:
        return env.run_learner_records(episodes, steps, rates, seed, train, **learner)
    return env.run_learner_episodes(episodes, steps, rates, seed, train, **learner)


def _restore_agent(cls, recipe, built, state):
    """Unpickles a step-by-step agent: its class, environment (rebuilt by its recipe), settings and state."""
    return cls._restored(object.__new__(cls), recipe(), built, state)


class QLearningAgent:
    """A tabular Q-learner in C++, driven step by step:

        action = agent.act(observation)
        observation2, reward, terminated, truncated, info = env.step(action)
        agent.update(observation, action, observation2, reward)

    act() is epsilon-greedy with ties broken at random, from the agent's own
    generator (seed). train: episodes (counted by stop_episode) after which
    exploration and learning stop (100 by default, as for q_learning and the
    program); None never stops. copy.deepcopy and pickle give an agent that
    continues exactly as this one would (its Q-table, generator state and
    episode counts).
    """

    # The learner, as tilescape's -a names it; its settings beyond the rates.
    _AGENT = "q"

    def __init__(self, env, epsilon=0.3, alpha=0.5, discount=0.9, seed=None, train=DEFAULT_TRAINING):
        self._start(env, epsilon, alpha, discount, seed, train)

    def _start(self, env, epsilon, alpha, discount, seed, train, **settings):
        env = _unwrapped(env, "make_learner", _LEARNING)
        if seed is None:
            seed = int(env.np_random.integers(2**32))
        rates = _rates(epsilon, alpha, discount)
        self._learner = env.make_learner(self._AGENT, rates, seed, train, **settings)
        # What copying and pickling rebuild the learner from; its state then follows.
        self._env = env
        self._built = (rates, seed, train, settings)

    # ---- copies and pickles: the same learner, continuing exactly where this one is ----

    def _restored(self, env, built, state):
        (epsilon, alpha, discount), seed, train, settings = built
        copy = object.__new__(type(self))
        copy._start(env, epsilon, alpha, discount, seed, train, **settings)
        try:
            copy._learner.import_state(state)
        except RuntimeError:  # a part of the state of another type than saved
            raise ValueError("the saved state of the learner is damaged: a part of it is of another type") from None
        return copy

    def __deepcopy__(self, memo):
        """A learner with this one's Q-table, generator state and episode counts, on the same environment
        (the learner only reads its states and actions)."""
        return self._restored(self._env, self._built, self._learner.export_state())

    def __reduce__(self):
        return (_restore_agent, (type(self), self._env.recipe(), self._built, self._learner.export_state()))

    def act(self, observation):
        """The action to take: an action index, -1 where none is offered."""
        return self._learner.act(int(observation))

    def update(self, observation, action, next_observation, reward):
        """Learns from one transition; the reward lies within +-LARGEST_REWARD (1e100)."""
        reward = float(reward)
        if not math.isfinite(reward):
            raise ValueError(f"reward must be a finite number, not {reward!r}")
        if abs(reward) > LARGEST_REWARD:  # larger ones could overflow the Q-values
            raise ValueError(f"reward must be a number from -{LARGEST_REWARD:g} to {LARGEST_REWARD:g}, not {reward!r}")
        self._learner.update(int(observation), int(action), int(next_observation), reward)

    def policy(self, observation):
        """The greedy action index (ties broken at random), -1 where none is offered."""
        return self._learner.policy(int(observation))

    def value(self, observation):
        """The best Q-value of the state, 0 where no action is offered."""
        return self._learner.value(int(observation))

    def start_episode(self):
        self._learner.start_episode()

    def stop_episode(self):
        self._learner.stop_episode()

    def q_values(self):
        """The Q-table, (states, actions), NaN where the state does not offer the action."""
        return self._learner.q_values()
