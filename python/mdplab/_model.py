"""An environment's model as arrays: per action, the transitions and their
rewards in compressed sparse rows, built in C++ without a dense step."""
from __future__ import annotations

from typing import Union

import numpy as np

# The most entries (actions x states x states) a dense model array may hold:
# 10**8 doubles are 800 MB.
DENSE_LIMIT = 10**8

Triple = tuple[np.ndarray, np.ndarray, np.ndarray]


def model_matrices(core, which: str, dense: bool = False) -> Union[list, np.ndarray]:
    """P (which="transitions") or R (which="rewards") of a C++ world: SciPy
    CSR matrices per action when SciPy is there, else (indptr, indices, data)
    triples; one dense (actions, states, states) array with dense=True."""
    states, actions = core.state_count, core.action_count
    check_dense(dense, states, actions)
    return as_matrices(core.sparse_model(rewards=which == "rewards"), states, dense)


def check_dense(dense: bool, states: int, actions: int) -> None:
    """ValueError where a dense (actions, states, states) array would be beyond DENSE_LIMIT."""
    if dense and actions * states * states > DENSE_LIMIT:
        raise ValueError(f"a dense model of {actions} x {states} x {states} entries is beyond "
                         f"mdplab.DENSE_LIMIT ({DENSE_LIMIT:,}): use the sparse form (dense=False)")


def as_matrices(planes, states: int, dense: bool) -> Union[list, np.ndarray]:
    """(row starts, next states, values) per action as model_matrices gives them."""
    actions = len(planes)
    if dense:
        array = np.zeros((actions, states, states))
        for a, (starts, columns, data) in enumerate(planes):
            rows = np.repeat(np.arange(states), np.diff(starts))
            array[a, rows, columns] = data
        return array
    try:
        from scipy import sparse
    except ImportError:
        return planes
    return [sparse.csr_matrix((data, columns, starts), shape=(states, states)) for starts, columns, data in planes]
