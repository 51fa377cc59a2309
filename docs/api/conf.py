# The API pages of the Python package mdplab, from its docstrings:
#   ./run docs    (or: sphinx-build -W -b html docs/api OUT with the package on PYTHONPATH)
import sys

from sphinx.ext.autodoc import ClassDocumenter
from sphinx.util.docstrings import prepare_docstring

project = "mdplab"
extensions = ["sphinx.ext.autodoc"]
autodoc_member_order = "bysource"
autodoc_typehints = "description"
# A class shows what it inherits from the package's own classes too (an
# environment's reset, step, masks and model; a learner's act and update).
autodoc_default_options = {"members": True, "undoc-members": False, "show-inheritance": True,
                           "inherited-members": True}
html_theme = "alabaster"
html_static_path: list = []
exclude_patterns = ["_build"]
nitpicky = False

PACKAGE = "mdplab"


def _ours(module):
    return module == PACKAGE or module.startswith(PACKAGE + ".")


def _definer(cls, name):
    """The class of cls's method resolution order that defines (or annotates) `name`."""
    for base in cls.__mro__:
        if name in base.__dict__ or name in getattr(base, "__annotations__", {}):
            return base
    return None


class PackageClassDocumenter(ClassDocumenter):
    """A class's members without those it inherits unchanged from outside the
    package (Gymnasium's Env, object): they are their home's to document, in
    their home's docstring style."""

    def get_object_members(self, want_all):
        check, members = super().get_object_members(want_all)
        if not isinstance(self.object, type):
            return check, members
        return check, [member for member in members
                       if _ours(getattr(_definer(self.object, member[0]), "__module__", PACKAGE))]


def _owner(qualified):
    """The class named by all but the last part of a member's dotted name, or None."""
    parts = qualified.split(".")[:-1]
    for cut in range(len(parts) - 1, 0, -1):
        module = sys.modules.get(".".join(parts[:cut]))
        if module is None:
            continue
        owner = module
        for part in parts[cut:]:
            owner = getattr(owner, part, None)
        return owner if isinstance(owner, type) else None
    return None


def _doc_source(owner, member):
    """The class whose docstring of `member` a subclass inherits, as autodoc finds it."""
    for base in owner.__mro__:
        found = base.__dict__.get(member)
        if found is not None and getattr(getattr(found, "fget", None) or getattr(found, "__func__", found),
                                         "__doc__", None):
            return base
    return None


def tidy_docstrings(app, what, name, obj, options, lines):
    """No builtin type's docstring on a constant; of a docstring an override
    inherits from outside the package, its summary paragraph alone (the rest
    is in another docstring style)."""
    if what in ("data", "attribute") and type(obj).__doc__ and lines == prepare_docstring(type(obj).__doc__):
        lines[:] = []
        return
    if what not in ("method", "property") or getattr(obj, "__doc__", None):
        return
    owner = _owner(name)
    source = _doc_source(owner, name.rsplit(".", 1)[1]) if owner is not None else None
    if source is not None and not _ours(source.__module__):
        lines[:] = lines[:lines.index("")] if "" in lines else lines
        lines += ["", f"(See {source.__module__}.{source.__qualname__}.{name.rsplit('.', 1)[1]}.)", ""]


def setup(app):
    app.add_autodocumenter(PackageClassDocumenter, override=True)
    app.connect("autodoc-process-docstring", tidy_docstrings)
