"""Builds scramble._scramble with libscramble linked in statically.

From a clone the library is built from its sources, lib/ and scheme/ one
folder up (or under SCRAMBLE_SOURCE_DIR), into a static archive of this
build.  SCRAMBLE_STATIC_LIBRARY names a libscramble.a to link instead,
such as libscramble-dev's, with its scramble.h in SCRAMBLE_INCLUDE_DIR
(default: the include folder beside the archive's lib folder, or
/usr/include).
"""
import os
import pathlib

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

here = pathlib.Path(__file__).resolve().parent
archive = os.environ.get("SCRAMBLE_STATIC_LIBRARY")
library_sources = []
library_include_dirs = []

if archive:
    archive = pathlib.Path(archive).resolve()
    include = os.environ.get("SCRAMBLE_INCLUDE_DIR")
    if include is None:
        beside = archive.parent.parent / "include"
        include = beside if (beside / "scramble.h").exists() else pathlib.Path("/usr/include")
    include_dirs = [str(include)]
else:
    source = pathlib.Path(os.environ.get("SCRAMBLE_SOURCE_DIR", here.parent)).resolve()
    # Every file of the format: its reference paths and one for each
    # instruction set, as scheme/sources.cmake lists them.
    library_sources = [source / "lib" / "scramble.cpp"] + sorted((source / "scheme").glob("*.cpp"))
    missing = [str(s) for s in library_sources[:1] if not s.exists()]
    if len(library_sources) == 1:
        missing.append(str(source / "scheme" / "*.cpp"))
    if missing:
        raise SystemExit("scramble: the library's sources are not there (%s): build from a "
                         "clone of the project, set SCRAMBLE_SOURCE_DIR to one, or set "
                         "SCRAMBLE_STATIC_LIBRARY to a libscramble.a" % ", ".join(missing))
    include_dirs = [str(source / "lib")]
    library_include_dirs = [str(source), str(source / "lib")]

# The library's own names stay hidden in the module, which exports only its
# entry point; and it needs no C++ run time.
LIBRARY_FLAGS = ["-std=c++20", "-O2", "-fvisibility=hidden", "-fvisibility-inlines-hidden",
                 "-fno-exceptions", "-fno-rtti"]


class build_ext_with_library(build_ext):
    """Builds libscramble.a from the project's sources first, where no
    archive is named, and links the module with it."""

    def build_extension(self, ext):
        if library_sources:
            objects = self.compiler.compile(
                [str(s) for s in library_sources], output_dir=self.build_temp,
                include_dirs=library_include_dirs, extra_postargs=LIBRARY_FLAGS,
                debug=self.debug)
            self.compiler.create_static_lib(objects, "scramble", output_dir=self.build_temp)
            built = self.compiler.library_filename("scramble", output_dir=self.build_temp)
            ext.extra_objects = [built]
        else:
            ext.extra_objects = [str(archive)]
        super().build_extension(ext)


setup(
    cmdclass={"build_ext": build_ext_with_library},
    ext_modules=[Extension(
        "scramble._scramble",
        sources=["_scramble.c"],
        include_dirs=include_dirs,
        extra_compile_args=["-fvisibility=hidden"],
        # An archive's API is exported where it is built for a shared
        # library; from the module it is not.
        extra_link_args=["-Wl,--exclude-libs,ALL"],
    )],
)
