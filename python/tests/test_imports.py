"""The package's modules import one another without a circle: every import
of a sibling (at the top or inside a function) is an edge, and the graph
has no cycle."""
import ast
import pathlib

import pytest

PACKAGE = pathlib.Path(__file__).resolve().parents[1] / "mdplab"


def defined_names(source):
    """The names a module's top level defines: assigned, defined or imported."""
    names = set()
    for node in ast.parse(source).body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        elif isinstance(node, (ast.Import, ast.ImportFrom)):
            names.update((alias.asname or alias.name).split(".")[0] for alias in node.names)
        elif isinstance(node, (ast.Assign, ast.AnnAssign)):
            targets = node.targets if isinstance(node, ast.Assign) else [node.target]
            names.update(target.id for target in targets if isinstance(target, ast.Name))
    return names


def sibling_imports(source, modules, package_names):
    """The package's own modules that a module's source imports, anywhere in
    it: `from .x import y` (or `from mdplab.x import y`) names x; `from .
    import y` names the package itself (__init__) where y is one of the
    package's own names, else the module y."""
    found = set()
    for node in ast.walk(ast.parse(source)):
        if not isinstance(node, ast.ImportFrom):
            continue
        if node.level == 1:
            within = node.module
        elif node.level == 0 and node.module and node.module.split(".")[0] == "mdplab":
            within = node.module.partition(".")[2]
        else:
            continue
        if within:
            found.add(within.split(".")[0])
        else:
            found.update("__init__" if alias.name in package_names else alias.name for alias in node.names)
    return found & modules


def import_graph(sources):
    """{module: the sibling modules it imports} of {module: source}."""
    modules = set(sources)
    package_names = defined_names(sources.get("__init__", ""))
    return {module: sibling_imports(source, modules, package_names) for module, source in sources.items()}


def cycle(graph):
    """A list of modules that import one another round to the first, or None."""
    state = dict.fromkeys(graph, "new")
    path = []

    def visit(module):
        state[module] = "open"
        path.append(module)
        for imported in sorted(graph[module]):
            if state[imported] == "open":
                return path[path.index(imported):] + [imported]
            if state[imported] == "new":
                found = visit(imported)
                if found:
                    return found
        path.pop()
        state[module] = "done"
        return None

    for module in sorted(graph):
        if state[module] == "new":
            found = visit(module)
            if found:
                return found
    return None


@pytest.mark.parametrize("sources, expected", [
    ({"a": "from . import b", "b": "def f():\n    from .a import x"}, ["a", "b", "a"]),
    ({"a": "from .b import x", "b": "from .c import y", "c": "import os\nfrom . import a"}, ["a", "b", "c", "a"]),
    ({"__init__": "version = 1\nfrom .a import f", "a": "def g():\n    from . import version"},
     ["__init__", "a", "__init__"]),
    ({"a": "from mdplab.b import x", "b": "from mdplab import a"}, ["a", "b", "a"]),
    ({"a": "from . import b, _compiled", "b": "from .c import y", "c": "import numpy"}, None),
])
def test_the_check_finds_a_circle_at_the_top_or_in_a_function(sources, expected):
    assert cycle(import_graph(sources)) == expected


def test_no_module_of_the_package_imports_itself_round_a_circle():
    sources = {path.stem: path.read_text() for path in PACKAGE.glob("*.py")}
    assert {"__init__", "_env", "registry", "solvers", "experiments"} <= set(sources)
    assert cycle(import_graph(sources)) is None
