"""Checks the built API pages against the package: every name of
mdplab.__all__ is described there, and every public class with each public
method and property it has from the package's own classes (inherited ones
too). Reads Sphinx's inventory (objects.inv) of the pages built in the
folder given; prints what is missing and exits 1 when anything is.

    python3 docs/api/names_documented.py BUILD/docs/api   (the package on PYTHONPATH)
"""
from __future__ import annotations

import importlib
import inspect
import posixpath
import sys
from typing import Any, Iterable

from sphinx.util.inventory import InventoryFile

PACKAGE = "mdplab"


def described(folder: str) -> set[str]:
    """The dotted names of the Python objects the pages describe."""
    with open(posixpath.join(folder, "objects.inv"), "rb") as stream:
        inventory = InventoryFile.load(stream, "", posixpath.join)
    return {name for kind, entries in inventory.items() if kind.startswith("py:") for name in entries}


def resolve(dotted: str) -> Any:
    """The object a dotted name stands for: its longest importable module, then attributes."""
    parts = dotted.split(".")
    for cut in range(len(parts), 0, -1):
        try:
            found = importlib.import_module(".".join(parts[:cut]))
        except ImportError:
            continue
        for part in parts[cut:]:
            found = getattr(found, part)
        return found
    raise LookupError(dotted)


def _ours(cls: type) -> bool:
    return cls.__module__ == PACKAGE or cls.__module__.startswith(PACKAGE + ".")


def public_members(cls: type) -> list[str]:
    """The public methods and properties cls has from the package's own classes."""
    names = []
    for name in dir(cls):
        if name.startswith("_"):
            continue
        home = next((base for base in cls.__mro__ if name in base.__dict__), None)
        if home is not None and _ours(home):
            member = home.__dict__[name]
            if inspect.isfunction(member) or isinstance(member, (property, classmethod, staticmethod)):
                names.append(name)
    return names


def missing(public: Iterable[str], names: set[str]) -> list[str]:
    """What of the package's public names, and of its public classes' members, the pages lack."""
    package = importlib.import_module(PACKAGE)
    paths: dict[tuple[str, int], list[str]] = {}  # (last part, object's id) -> the paths describing it
    for path in names:
        try:
            paths.setdefault((path.rsplit(".", 1)[-1], id(resolve(path))), []).append(path)
        except (LookupError, AttributeError):
            continue
    lacking = []
    for name in public:
        target = getattr(package, name)
        found = paths.get((name, id(target)), [])
        if not found:
            lacking.append(f"{PACKAGE}.{name}")
        elif isinstance(target, type):
            lacking += [f"{found[0]}.{member}" for member in public_members(target)
                        if not any(f"{path}.{member}" in names for path in found)]
    return lacking


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print(f"usage: {argv[0]} FOLDER_OF_THE_BUILT_PAGES", file=sys.stderr)
        return 2
    lacking = missing(importlib.import_module(PACKAGE).__all__, described(argv[1]))
    for name in lacking:
        print(f"not in the API pages: {name}")
    return 1 if lacking else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
