import ast
import inspect
import os

import varnol
from varnol import _varnol


def stub_names(path):
    tree = ast.parse(open(path, encoding="utf-8").read())
    names = set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
    return names


def test_the_stubs_name_what_the_package_offers():
    folder = os.path.dirname(varnol.__file__)
    assert stub_names(os.path.join(folder, "__init__.pyi")) == set(varnol.__all__)
    native = {name for name in dir(_varnol) if not name.startswith("_")}
    assert stub_names(os.path.join(folder, "_varnol.pyi")) == native


def test_every_public_name_has_a_docstring():
    missing = [name for name in varnol.__all__ if not inspect.getdoc(getattr(varnol, name))]
    assert missing == []
