import os
import struct

import pytest

import varnol

BASE = [("data\\a.txt", b"base a"), ("data\\b.txt", b"b" * 5000), ("data\\\ud55c.txt", b"korean")]
PATCH = [("data\\a.txt", b"patched a"), ("data\\new.txt", b"new")]


@pytest.mark.parametrize("version", [1, 2])
def test_a_set_iterates_in_table_order_and_the_later_archive_wins(make_archive, version):
    base = make_archive("base.grf", BASE, version)
    patch = make_archive("patch.gpf", PATCH, version)
    with varnol.open(base, patch) as archives:
        entries = list(archives)
        assert len(archives) == len(entries) == 5
        assert [e.raw_name for e in entries] == sorted(e.raw_name for e in entries)
        assert archives.archive_count == 2
        assert archives.read("data\\a.txt") == b"patched a"
        assert archives.read(b"data\\b.txt") == b"b" * 5000
        assert archives.read("data\\\ud55c.txt") == b"korean"
        info = archives.getinfo("data\\a.txt")
        assert (info.archive_index, info.real_length, info.is_dir) == (1, 9, False)
        assert "data\\\ud55c.txt" in [e.name for e in entries]
        assert b"data\\\xc7\xd1.txt" in [e.raw_name for e in entries]
        assert "data\\new.txt" in archives and "data\\none" not in archives
        with pytest.raises(KeyError):
            archives.getinfo("data\\none")


def test_failures_raise_with_the_librarys_words(tmp_path, make_archive):
    missing = str(tmp_path / "missing.grf")
    with pytest.raises(varnol.VarnolError) as caught:
        varnol.open(missing)
    assert (str(caught.value), caught.value.status) == ("file %s not found." % missing, 2)
    (tmp_path / "text.grf").write_bytes(b"x" * 80)
    with pytest.raises(varnol.VarnolError, match=r"^file is not \.grf file\.$"):
        varnol.open(tmp_path / "text.grf")
    archives = varnol.open(make_archive("a.grf", BASE))
    with pytest.raises(varnol.VarnolError) as caught:
        archives.read("data\\none")
    assert caught.value.status == 2
    archives.close()
    with pytest.raises(varnol.VarnolError, match="closed"):
        len(archives)


def test_extract_all_a_selection_and_never_outside(tmp_path, make_archive):
    path = make_archive("x.grf", BASE + [("..\\escape.txt", b"no")])
    with varnol.open(path) as archives:
        with pytest.raises(varnol.VarnolError) as caught:
            archives.extract(to=tmp_path / "all")
        assert caught.value.status == 2  # the folder must exist
        os.mkdir(tmp_path / "all")
        with pytest.raises(varnol.VarnolError, match="climbs out of the output directory") as caught:
            archives.extract(to=tmp_path / "all")
        assert caught.value.status == 13
        assert (tmp_path / "all" / "data" / "b.txt").read_bytes() == b"b" * 5000
        assert not (tmp_path / "escape.txt").exists()
        os.mkdir(tmp_path / "one")
        archives.extract(names=["data\\a.txt"], to=tmp_path / "one")
        assert os.listdir(tmp_path / "one" / "data") == ["a.txt"]
        (tmp_path / "one" / "data" / "a.txt").write_bytes(b"mine")
        assert archives.extract(names=["data\\a.txt"], to=tmp_path / "one", overwrite=False) == [
            "data\\a.txt is exist."]
        assert (tmp_path / "one" / "data" / "a.txt").read_bytes() == b"mine"
        archives.extract(names=["data\\a.txt"], to=tmp_path / "one")
        assert (tmp_path / "one" / "data" / "a.txt").read_bytes() == b"base a"


def test_a_writer_left_by_an_exception_leaves_no_file(tmp_path):
    path = tmp_path / "w.grf"
    with pytest.raises(RuntimeError):
        with varnol.create(path) as writer:
            writer.add("a", b"a")
            raise RuntimeError("stop")
    assert not path.exists()
    with pytest.raises(varnol.VarnolError):
        varnol.create(tmp_path / "v.grf", version=3)


def test_merge_reports_progress_and_a_cancel_leaves_the_archive_as_it_was(make_archive):
    target = make_archive("t.grf", [("data\\%d" % i, bytes([i]) * 700) for i in range(5)])
    patch = make_archive("p.gpf", [("data\\%d" % i, bytes([i + 50]) * 900) for i in range(8)])
    before = target.read_bytes()
    calls = []

    def cancel_at_fourth(done, total):
        calls.append((done, total))
        return len(calls) >= 4

    with pytest.raises(varnol.VarnolError) as caught:
        varnol.merge(patch, target, progress=cancel_at_fourth)
    assert caught.value.status == 8
    assert "is as it was before" in str(caught.value)
    assert target.read_bytes() == before

    calls.clear()
    varnol.merge(patch, target, progress=lambda done, total: calls.append((done, total)))
    assert calls[-1] == (8, 8)
    with varnol.open(target) as archives:
        assert archives.read("data\\7") == bytes([57]) * 900


def test_an_exception_in_the_progress_callback_cancels_and_comes_through(make_archive):
    target = make_archive("t.grf", [("a", b"a" * 100)])
    patch = make_archive("p.gpf", [("a", b"b" * 100), ("c", b"c")])
    before = target.read_bytes()

    def broken(done, total):
        raise ValueError("from the callback")

    with pytest.raises(ValueError, match="from the callback"):
        varnol.merge(patch, target, progress=broken)
    assert target.read_bytes() == before


def test_subtract_repack_and_verify(make_archive):
    target = make_archive("t.grf", [("same", b"s" * 4000), ("mine", b"m" * 4000)])
    other = make_archive("o.grf", [("same", b"s" * 4000)])
    assert varnol.subtract(target, other, mode=2) == 1
    size = target.stat().st_size
    varnol.repack(target)
    assert target.stat().st_size < size
    assert varnol.verify(target) == []
    with varnol.open(target) as archives:
        assert [e.name for e in archives] == ["mine"]


@pytest.mark.parametrize("name", ["bad", "data\\\ud55c.txt"])
def test_verify_names_a_damaged_entry_in_text(make_archive, name):
    path = make_archive("d.grf", [(name, b"q" * 3000), ("good", b"g" * 3000)])
    with varnol.open(path) as archives:
        offset = archives.getinfo(name).offset
    data = bytearray(path.read_bytes())
    data[offset:offset + 2] = b"\0\0"
    path.write_bytes(bytes(data))
    lines = varnol.verify(path)
    assert len(lines) == 1 and lines[0].startswith("%s: %s is damaged: it does not inflate" % (path, name)), lines
    with varnol.open(path) as archives:
        with pytest.raises(varnol.VarnolError, match="uncompress error") as caught:
            archives.read(name)
    assert name in str(caught.value)


def test_the_sample_archive_lists_as_the_program_lists_it():
    sample = os.environ.get("VARNOL_SAMPLE")
    assert sample, "VARNOL_SAMPLE names the sample archive"
    with varnol.open(sample) as archives:
        entries = list(archives)
        assert entries
        for entry in entries:
            if not entry.is_dir:
                assert len(archives.read(entry.raw_name)) == entry.real_length
