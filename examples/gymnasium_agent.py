#!/usr/bin/env python3
"""Tabular Q-learning written against Gymnasium's API alone, run on mdplab's
BookGrid through gymnasium.make (one environment) and gymnasium.make_vec
(sixteen, batched in C++), then each greedy policy walked from the start.

    PYTHONPATH=build/default/python /usr/bin/python3 examples/gymnasium_agent.py

The agent knows Discrete spaces, reset and step, next-step autoreset and,
where an environment gives one, info["action_mask"] (the actions the state
offers): any such Gymnasium environment would do.
"""
import gymnasium as gym
import numpy as np

import mdplab  # noqa: F401  (registers the mdplab/ environments)

ENV_ID = "mdplab/BookGrid-v0"
DISCOUNT, ALPHA, EPSILON = 0.9, 0.5, 0.3


def offered(mask, actions):
    """The actions a mask marks (all of them without a mask)."""
    return np.arange(actions) if mask is None else np.flatnonzero(mask)


def choose(q_row, mask, epsilon, rng):
    """Epsilon-greedy among the offered actions, ties broken at random; 0
    where none is offered (an ended copy's next step, which only resets it)."""
    choices = offered(mask, q_row.size)
    if choices.size == 0:
        return 0
    if rng.random() < epsilon:
        return int(rng.choice(choices))
    values = q_row[choices]
    return int(rng.choice(choices[values == values.max()]))


def target(q, reward, following, mask, terminated):
    """The Q-learning target: the reward and the discounted best value ahead."""
    choices = offered(mask, q.shape[1])
    if terminated or choices.size == 0:
        return reward
    return reward + DISCOUNT * q[following, choices].max()


def learn(env, episodes, seed):
    """Q-values after `episodes` episodes on one environment."""
    q = np.zeros((env.observation_space.n, env.action_space.n))
    rng = np.random.default_rng(seed)
    observation, info = env.reset(seed=seed)
    for _ in range(episodes):
        while True:
            action = choose(q[observation], info.get("action_mask"), EPSILON, rng)
            following, reward, terminated, truncated, info = env.step(action)
            goal = target(q, reward, following, info.get("action_mask"), terminated)
            q[observation, action] += ALPHA * (goal - q[observation, action])
            observation = following
            if terminated or truncated:
                break
        observation, info = env.reset()
    return q


def learn_batched(envs, steps, seed):
    """Q-values after `steps` steps of every copy of a vector environment
    with next-step autoreset: a copy's step after its episode ended only
    resets it, and teaches nothing."""
    assert envs.metadata["autoreset_mode"] == gym.vector.AutoresetMode.NEXT_STEP
    q = np.zeros((envs.single_observation_space.n, envs.single_action_space.n))
    rng = np.random.default_rng(seed)
    observations, info = envs.reset(seed=seed)
    ended = np.zeros(envs.num_envs, dtype=bool)
    for _ in range(steps):
        masks = info.get("action_mask", [None] * envs.num_envs)
        actions = np.array([choose(q[s], mask, EPSILON, rng) for s, mask in zip(observations, masks)])
        following, rewards, terminated, truncated, info = envs.step(actions)
        masks = info.get("action_mask", [None] * envs.num_envs)
        for i in np.flatnonzero(~ended):
            s, a = observations[i], actions[i]
            q[s, a] += ALPHA * (target(q, rewards[i], following[i], masks[i], terminated[i]) - q[s, a])
        ended = terminated | truncated
        observations = following
    return q


def greedy_walk(env, q):
    """The greedy policy from the start: (the last reward, the steps taken)."""
    observation, info = env.reset(seed=0)
    ties = np.random.default_rng(0)
    for steps in range(1, 101):
        action = choose(q[observation], info.get("action_mask"), 0.0, ties)
        observation, reward, terminated, truncated, info = env.step(action)
        if terminated or truncated:
            break
    return reward, steps


def main():
    single = learn(gym.make(ENV_ID, max_steps=100), episodes=300, seed=1)
    with gym.make_vec(ENV_ID, num_envs=16, max_steps=100) as envs:
        batched = learn_batched(envs, steps=400, seed=1)
        kind = type(envs.unwrapped).__name__
    sure = gym.make(ENV_ID, noise=0.0)  # the policy's own path, without slips
    learnt = (("gymnasium.make, 300 episodes", single), (f"gymnasium.make_vec ({kind}), 16 x 400 steps", batched))
    for name, q in learnt:
        reward, steps = greedy_walk(sure, q)
        start = sure.reset(seed=0)[0]
        print(f"{ENV_ID}, {name}: start value {q[start].max():.2f}; "
              f"the greedy policy exits with {reward:+.0f} after {steps} steps")


if __name__ == "__main__":
    main()
