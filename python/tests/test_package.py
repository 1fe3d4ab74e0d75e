"""The package as users see it: its version, its stubs, py.typed, and the
example of python/README.md."""
import ast
import os
import pathlib
import re

import pytest

import quillet

HERE = pathlib.Path(__file__).resolve().parent.parent  # python/


def test_the_version_is_the_projects():
    """CTest passes the version of CMakeLists.txt's project()."""
    version = os.environ.get("QUILLET_VERSION")
    if not version:
        pytest.skip("QUILLET_VERSION is not set")
    assert quillet.__version__ == version


def test_the_stubs_name_what_the_module_has():
    package = pathlib.Path(quillet.__file__).parent
    assert (package / "py.typed").exists()
    stubs = ast.parse((package / "_quillet.pyi").read_text())
    functions = {node.name for node in stubs.body if isinstance(node, ast.FunctionDef)}
    classes = {node.name: node for node in stubs.body if isinstance(node, ast.ClassDef)}
    assert functions == {"bits2int", "int2bits"} and set(classes) == {"Layout"}
    members = {node.name for node in classes["Layout"].body if isinstance(node, ast.FunctionDef)}
    public = {name for name in dir(quillet.Layout) if not name.startswith("_")}
    assert public == members - {"__new__", "__len__"}
    assert (package / "__init__.pyi").exists()


def test_the_readme_example():
    text = (HERE / "README.md").read_text()
    code = re.search(r"```python\n(.*?)```", text, re.S).group(1)
    exec(compile(code, "python/README.md", "exec"), {})
