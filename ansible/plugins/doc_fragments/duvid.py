# -*- coding: utf-8 -*-
# Copyright 2026 Vexo. All rights reserved.
"""The options that every module of the collection passes to duvid."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  port:
    description:
      - The serial device of the terminal's controller, passed as C(--port).
      - Without it C(duvid) uses C(DUVID_COM5) or COM5's own device.
    type: str
  duvid:
    description:
      - The C(duvid) program, a name looked up in C(PATH) or a path.
    type: str
    default: duvid
  timeout:
    description:
      - The seconds that one run of C(duvid) may take; one that has not ended by then is
        stopped (SIGTERM, then SIGKILL 5 s later) and the task fails.
      - duvid's own waits are bounded; this bounds what they cannot (a hung program).
    type: int
    default: 120
requirements:
  - the C(duvid) program of DuvidSetup on the managed host
'''
