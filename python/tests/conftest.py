import pytest

import varnol


@pytest.fixture
def make_archive(tmp_path):
    """Writes an archive of (name, data) pairs and returns its path."""
    def make(name, entries, version=2):
        path = tmp_path / name
        with varnol.create(path, version=version) as writer:
            for entry_name, data in entries:
                writer.add(entry_name, data)
        return path
    return make
