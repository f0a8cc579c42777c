"""Merges a patch into an archive in place, with a progress bar on standard
error. Ctrl-C cancels: the archive is then left exactly as it was.

    python3 merge.py PATCH.gpf TARGET.grf
"""
import sys

import varnol


def bar(done, total):
    width = 40
    filled = width if total == 0 else done * width // total
    sys.stderr.write("\r[%s%s] %d/%d" % ("#" * filled, "." * (width - filled), done, total))
    sys.stderr.flush()


def main(patch, target):
    try:
        varnol.merge(patch, target, progress=bar)
    finally:
        sys.stderr.write("\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
