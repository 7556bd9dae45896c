# The module as a user meets it: every name documented, the stubs naming
# what the module has, the version, and nothing of the library exported.
import ast
import inspect
import os
import pathlib
import pydoc
import re

import scramble
import scramble._scramble as extension

PACKAGE = pathlib.Path(scramble.__file__).parent


def public(obj):
    return [n for n in dir(obj) if not n.startswith("_")]


def test_every_name_has_a_docstring():
    missing = []
    for module in (scramble, extension):
        assert module.__doc__ and module.__doc__.strip()
        for name in public(module):
            obj = getattr(module, name)
            if isinstance(obj, (str, int)):
                continue
            if inspect.ismodule(obj) or getattr(obj, "__module__", "").split(".")[0] not in (
                    "scramble",):
                continue
            if not (obj.__doc__ or "").strip():
                missing.append("%s.%s" % (module.__name__, name))
            if inspect.isclass(obj):
                for member in vars(obj):
                    if member.startswith("_"):
                        continue
                    doc = inspect.getdoc(getattr(obj, member))
                    if not (doc or "").strip():
                        missing.append("%s.%s.%s" % (module.__name__, name, member))
    assert missing == []


def test_help_reads_well():
    text = pydoc.render_doc(scramble, renderer=pydoc.plaintext)
    for name in ("scramble(data, /, *, crlf=False)", "class Scrambler", "class ScrambledFile",
                 "open(file, mode='rb'"):
        assert name in text


def stub_names(path, module):
    """The public names a stub declares, each class's checked against the
    module's own."""
    names = set()
    for node in ast.parse(path.read_text()).body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
            if isinstance(node, ast.ClassDef):
                members = {m.name for m in node.body if isinstance(m, ast.FunctionDef)}
                members |= {m.target.id for m in node.body if isinstance(m, ast.AnnAssign)}
                own = {n for n in vars(getattr(module, node.name)) if not n.startswith("_")}
                assert members >= own, node.name
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
        elif isinstance(node, ast.ImportFrom) and node.module == "_scramble":
            names.update(a.asname for a in node.names)
    return {n for n in names if not n.startswith("_")}


def test_stubs_name_what_the_module_has():
    assert stub_names(PACKAGE / "_scramble.pyi", extension) == set(public(extension))
    defined = {n for n in public(scramble) if not inspect.ismodule(getattr(scramble, n))}
    assert stub_names(PACKAGE / "__init__.pyi", scramble) == defined
    assert (PACKAGE / "py.typed").exists()


def test_all_names_are_there():
    assert sorted(scramble.__all__) == sorted(
        n for n in scramble.__all__ if hasattr(scramble, n))
    for name in ("scramble", "unscramble", "Scrambler", "Unscrambler", "open", "ScrambledFile"):
        assert name in scramble.__all__


def test_versions():
    header = pathlib.Path(os.environ["SCRAMBLE_SOURCE"], "lib", "scramble.h").read_text()
    version = re.search(r'#define SCRAMBLE_VERSION_STRING "([^"]+)"', header).group(1)
    assert scramble.library_version == version
    assert scramble.__version__ == version


def test_only_the_entry_point_is_exported():
    # libscramble is linked in, with its names hidden: the module needs no
    # libscramble.so at run time and clashes with no other copy.
    so = pathlib.Path(extension.__file__).read_bytes()
    assert b"libscramble.so" not in so
    dynsym = os.popen("nm -D --defined-only '%s'" % extension.__file__).read()
    # gold adds the ends of the sections, which are no one's names.
    linkers = {"__bss_start", "_edata", "_end"}
    names = [line.split()[-1] for line in dynsym.splitlines()]
    assert [n for n in names if n not in linkers] == ["PyInit__scramble"]
