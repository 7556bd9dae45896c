# The programs and samples the module is checked against, from the
# environment that tests/python/run.sh sets.
import os
import pathlib
import subprocess

import pytest


def _path(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.exit("%s is not set: run these tests through tests/python/run.sh" % variable, 2)
    return pathlib.Path(value)


class Programs:
    def __init__(self):
        bin_dir = _path("SCRAMBLE_BIN_DIR")
        self.scramble_path = bin_dir / "scramble"
        self.unscramble_path = bin_dir / "unscramble"

    def scramble(self, data: bytes) -> bytes:
        return subprocess.run([self.scramble_path], input=data, stdout=subprocess.PIPE,
                              check=True).stdout

    def unscramble(self, data: bytes) -> bytes:
        return subprocess.run([self.unscramble_path], input=data, stdout=subprocess.PIPE,
                              check=True).stdout


@pytest.fixture(scope="session")
def programs():
    return Programs()


@pytest.fixture(scope="session")
def samples():
    return _path("SCRAMBLE_SAMPLES")
