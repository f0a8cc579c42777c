"""Extracts one entry of an archive into a folder, recreating its path.

    python3 extract_one.py ARCHIVE ENTRY FOLDER
"""
import sys

import varnol


def main(archive, name, folder):
    with varnol.open(archive) as archives:
        archives.extract(names=[name], to=folder)


if __name__ == "__main__":
    main(*sys.argv[1:4])
