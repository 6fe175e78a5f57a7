"""Fixtures shared by the Python tests."""
import tempfile

import pytest

import vorncore as v


@pytest.fixture
def export_dir():
    """A fresh mesh export directory for the test, the previous one restored afterwards."""
    with tempfile.TemporaryDirectory() as directory:
        previous = v.MeshFactory.get_export_directory()
        v.MeshFactory.set_export_directory(directory)
        yield directory
        v.MeshFactory.set_export_directory(previous)
