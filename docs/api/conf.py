# The API pages of the Python package mdplab, from its docstrings:
#   ./run docs    (or: sphinx-build -W -b html docs/api OUT with the package on PYTHONPATH)
project = "mdplab"
extensions = ["sphinx.ext.autodoc"]
autodoc_member_order = "bysource"
autodoc_typehints = "description"
autodoc_default_options = {"members": True, "undoc-members": False, "show-inheritance": True}
html_theme = "alabaster"
html_static_path: list = []
exclude_patterns = ["_build"]
nitpicky = False
