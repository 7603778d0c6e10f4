"""Builds the planfilter Python package with the project's CMake build.

The extension module, the host layer's libraries and the filter are built by
CMake (only what the package needs: no tests, benchmarks or fuzzers) and
installed together into the package folder, where each finds the others
through its run path ($ORIGIN), so that the package works wherever pip puts
it. The version is the project's own, from CMakeLists.txt.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


def project_version():
    text = (HERE / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(planfilter\s+VERSION\s+([0-9.]+)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt names no project version")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self):
        super().__init__("planfilter._planfilter", sources=[])


class CMakeBuild(build_ext):
    """Configures, builds and installs the package's part of the project."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        stage = Path(self.build_temp).resolve() / "stage"
        shutil.rmtree(stage, ignore_errors=True)
        generator = ["-G", "Ninja"] if shutil.which("ninja") else []
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
        configure = [
            "cmake", "-S", str(HERE), "-B", str(build), *generator,
            "-DCMAKE_BUILD_TYPE=Release",
            "-DPLANFILTER_BUILD_TESTS=OFF", "-DPLANFILTER_BUILD_BENCHMARKS=OFF",
            "-DPLANFILTER_BUILD_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
            # Every library of the package lies in its one folder.
            "-DCMAKE_INSTALL_LIBDIR=planfilter", "-DPLANFILTER_PYTHON_INSTALL_DIR=.",
        ]
        self.spawn(configure)
        self.spawn(["cmake", "--build", str(build), "--parallel", jobs])
        self.spawn(["cmake", "--install", str(build), "--prefix", str(stage)])
        package = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        package.mkdir(parents=True, exist_ok=True)
        # The libraries go in under the names they are loaded by (their
        # sonames: libplanhost.so.0), each once; a wheel keeps no symlinks.
        # The CMake package description and pkg-config file are of no use to
        # Python and stay out.
        for item in sorted((stage / "planfilter").iterdir()):
            if item.is_dir():
                continue
            name = item.name
            if name.startswith("lib") and not re.fullmatch(r"lib\w+\.so\.\d+", name):
                continue
            # The C++ reading API is for C++ programs; the module does not
            # link it.
            if name.startswith("libplanreader."):
                continue
            shutil.copyfile(item.resolve(), package / name)
            shutil.copymode(item.resolve(), package / name)


setup(
    version=project_version(),
    ext_modules=[CMakeExtension()],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
    # setuptools' own build folders, beside the CMake build's build/.
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
)
