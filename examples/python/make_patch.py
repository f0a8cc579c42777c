"""Builds a patch archive (index version 2) from files on disk.

    python3 make_patch.py OUTPUT.gpf ENTRY-NAME FILE [ENTRY-NAME FILE]...
"""
import sys

import varnol


def main(output, pairs):
    with varnol.create(output, version=2) as patch:
        for name, path in zip(pairs[0::2], pairs[1::2]):
            with open(path, "rb") as source:
                patch.add(name, source.read())


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])
