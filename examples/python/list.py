"""Lists the entries of one or more archives (the later ones win).

    python3 list.py ARCHIVE...
"""
import sys

import varnol


def main(paths):
    with varnol.open(*paths) as archives:
        for entry in archives:
            kind = "directory" if entry.is_dir else "file"
            print("%s\t%d\t%s" % (entry.name, entry.real_length, kind))


if __name__ == "__main__":
    main(sys.argv[1:])
