"""Reading, writing and updating GRF/GPF/PAK archives; SPR and ACT files.

    import varnol

    with varnol.open("data.grf", "patch.gpf") as archives:
        for entry in archives:
            print(entry.name, entry.real_length)
        data = archives.read("data\\\\hello.txt")
        archives.extract(names=["data\\\\hello.txt"], to="out")

    with varnol.create("patch.gpf", version=2) as patch:
        patch.add("data\\\\hello.txt", b"hello")

    varnol.merge("patch.gpf", "data.grf", progress=lambda done, total: None)

Entry names are the bytes stored in the archive (EUC-KR). Wherever a name is
taken, a str is converted to those bytes and bytes are used as they are.
Every failure raises VarnolError, whose message is the library's words and
whose status is the libvarnol status number.
"""

import os as _os

from . import _varnol
from ._varnol import VarnolError

__all__ = [
    "VarnolError", "Entry", "ArchiveSet", "Writer", "Sprite", "Frame", "Animation", "Action", "AnimationFrame",
    "Layer", "open", "create", "merge", "subtract", "repack", "verify", "decode_sprite", "decode_animation",
    "act_scale", "act_colour", "library_version",
]

_DIRECTORY = 2


def library_version():
    """The version of libvarnol in use, as "MAJOR.MINOR.PATCH"."""
    return _varnol.version()


def _stored(name):
    """The stored bytes of an entry name given as str or bytes."""
    if isinstance(name, (bytes, bytearray)):
        return bytes(name)
    converted = _varnol.name_from_utf8(name)
    if converted is None:
        raise VarnolError("%s has no EUC-KR form" % name, 1)
    return converted


class Entry:
    """One record of an archive set's entry table."""

    __slots__ = ("raw_name", "stored_length", "aligned_length", "real_length", "flags", "offset",
                 "archive_index")

    def __init__(self, record):
        (self.raw_name, self.stored_length, self.aligned_length, self.real_length, self.flags, self.offset,
         self.archive_index) = record

    @property
    def name(self):
        """The name as text: decoded from EUC-KR, else its bytes as Latin-1."""
        try:
            return self.raw_name.decode("euc-kr")
        except UnicodeDecodeError:
            return self.raw_name.decode("latin-1")

    @property
    def is_dir(self):
        """True for a directory entry (it has no data)."""
        return self.flags == _DIRECTORY

    def __repr__(self):
        return "<varnol.Entry %r real_length=%d archive_index=%d>" % (self.name, self.real_length,
                                                                       self.archive_index)


class ArchiveSet:
    """Archives opened as one set: among equal names the later archive wins."""

    def __init__(self, *paths):
        self._set = _varnol.Set([_os.fspath(path) for path in paths])

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        """Closes the archives; the set cannot be used afterwards."""
        self._set.close()

    def __len__(self):
        return self._set.count()

    def __iter__(self):
        """The entries in table order (by name bytes), duplicates included."""
        return map(Entry, self._set.entries())

    def entries(self):
        """A list of every entry, in table order."""
        return list(self)

    @property
    def archive_count(self):
        return self._set.archive_count()

    def getinfo(self, name):
        """The winning entry of that name; KeyError when there is none."""
        record = self._set.find(_stored(name))
        if record is None:
            raise KeyError(name)
        return Entry(record)

    def __contains__(self, name):
        return self._set.find(_stored(name)) is not None

    def read(self, name):
        """The data of the winning entry of that name, as bytes."""
        return self._set.read(_stored(name))

    def extract(self, names=None, to=".", overwrite=True):
        """Extracts the named entries (None: every file entry) below the folder
        to, which must exist, recreating their paths. Existing files are
        replaced, or kept with overwrite=False. A name that would climb out
        of the folder is refused. Returns the library's message lines."""
        stored = None if names is None else [_stored(name) for name in names]
        return self._set.extract(_os.fspath(to), stored, overwrite)


def open(*paths):
    """Opens one or several archives as one set (later wins)."""
    return ArchiveSet(*paths)


class Writer:
    """A new archive being written; finish() (or leaving a with block) writes
    its index. An exception in the with block discards the file."""

    def __init__(self, path, version=2):
        self._writer = _varnol.Writer(_os.fspath(path), version)

    def add(self, name, data):
        """Compresses and appends one file entry."""
        self._writer.add(_stored(name), bytes(data))

    def finish(self):
        self._writer.finish()

    def discard(self):
        self._writer.discard()

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is None:
            self.finish()
        else:
            self.discard()


def create(path, version=2):
    """Starts a new archive with an index of version 1 or 2."""
    return Writer(path, version)


def merge(patch, target, progress=None):
    """Merges every file entry of patch into target, in place. progress(done,
    total) is called as it goes; a true result cancels, and the archive is
    then left exactly as it was (VarnolError with status 8)."""
    return _varnol.merge(_os.fspath(patch), _os.fspath(target), progress)


def subtract(target, other, mode=1, progress=None):
    """Removes from target the entries other holds (mode 1: by name, mode 2:
    identical data too). Returns how many were removed."""
    return _varnol.subtract(_os.fspath(target), _os.fspath(other), mode, progress)


def repack(path, drop_damaged=False, progress=None):
    """Rewrites a GRF/GPF archive compactly."""
    return _varnol.repack(_os.fspath(path), drop_damaged, progress)


def verify(*paths, progress=None):
    """Reads every entry of the archives; returns the lines of the damaged
    ones (an empty list when all read)."""
    return _varnol.verify([_os.fspath(path) for path in paths], progress)


class Frame:
    """One sprite frame: width x height RGBA pixels, rows top down."""

    __slots__ = ("width", "height", "rgba")

    def __init__(self, width, height, rgba):
        self.width, self.height, self.rgba = width, height, rgba

    def __repr__(self):
        return "<varnol.Frame %dx%d>" % (self.width, self.height)


class Sprite:
    """A decoded SPR file: the indexed frames first, then the RGBA ones."""

    __slots__ = ("frames", "indexed_count", "palette")

    def __init__(self, indexed_count, frames, palette):
        self.indexed_count = indexed_count
        self.frames = [Frame(*frame) for frame in frames]
        self.palette = palette


def decode_sprite(data):
    """Decodes the bytes of an SPR file."""
    return Sprite(*_varnol.decode_sprite(bytes(data)))


class Layer:
    """One sprite layer of an animation frame."""

    __slots__ = ("x", "y", "sprite_number", "mirror", "colour", "x_scale", "y_scale", "rotation", "sprite_type",
                 "size")

    def __init__(self, record):
        (self.x, self.y, self.sprite_number, self.mirror, self.colour, self.x_scale, self.y_scale, self.rotation,
         self.sprite_type, self.size) = record


class AnimationFrame:
    """One frame of an action: its layers, its sound event index (-1: none)
    and its anchor point (x, y)."""

    __slots__ = ("event_index", "layers", "anchor")

    def __init__(self, event_index, layers, anchor):
        self.event_index = event_index
        self.layers = [Layer(layer) for layer in layers]
        self.anchor = anchor


class Action:
    """One action of an animation: its frames and the milliseconds each is shown."""

    __slots__ = ("delay", "frames")

    def __init__(self, delay, frames):
        self.delay = delay
        self.frames = [AnimationFrame(*frame) for frame in frames]


class Animation:
    """A decoded ACT file: actions of frames of layers, and event names."""

    __slots__ = ("version", "actions", "events")

    def __init__(self, version, actions, events):
        self.version = version
        self.actions = [Action(*action) for action in actions]
        self.events = events


def decode_animation(data):
    """Decodes the bytes of an ACT file."""
    return Animation(*_varnol.decode_animation(bytes(data)))


def act_scale(path, x, y):
    """Multiplies every layer's positions and scales of the ACT file at path
    by x and y, in place (quillet -m). Returns the library's lines."""
    return _varnol.act_scale(_os.fspath(path), x, y)


def act_colour(path, alpha=-1, blue=-1, green=-1, red=-1):
    """Sets the colour bytes of every layer (negative: kept), in place
    (quillet -c). Returns the library's lines."""
    return _varnol.act_colour(_os.fspath(path), alpha, blue, green, red)
