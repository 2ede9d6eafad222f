#!/usr/bin/env python3
"""The ABC toolchain's command line: `abctool.py generate ...` and `abctool.py dump BLOCK`."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from abcgen.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
