#!/usr/bin/env python3
"""Rewrites kolumet42x.map and kolumet42x.def from the KOX_API declarations
of include/kolumet42x.h.

The .def file's ordinals follow the names' alphabetical order, base 1, as
kolumet42.def's do; run this after adding a function to the header.  The
tests check that the three agree (tests/check_companion_exports.sh)."""
import os
import re

here = os.path.dirname(os.path.abspath(__file__))
header = os.path.join(here, '..', '..', 'include', 'kolumet42x.h')
text = open(header).read()
names = sorted(set(re.findall(r'KOX_API\b[^;(]*?\bKOX_CALL\s+(kox_[a-z0-9_]+)\s*\(', text)))

with open(os.path.join(here, 'kolumet42x.map'), 'w') as f:
    f.write("/* The companion library's whole interface: the kox_ functions. */\n")
    f.write('KOLUMET42X_1.4 {\n  global:\n')
    f.writelines('    %s;\n' % n for n in names)
    f.write('  local:\n    *;\n};\n')

with open(os.path.join(here, 'kolumet42x.def'), 'w') as f:
    f.write("; kolumet42x.dll exports exactly these functions, by undecorated name, at\n"
            "; ordinals that follow the names' alphabetical order (base 1), as\n"
            "; kolumet42.dll's do.\n")
    f.write('LIBRARY kolumet42x.dll\nEXPORTS\n')
    f.writelines('    %-34s @%d\n' % (n, i + 1) for i, n in enumerate(names))
print('%d kox_ functions' % len(names))
