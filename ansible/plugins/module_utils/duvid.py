# -*- coding: utf-8 -*-
# Copyright 2026 Vexo. All rights reserved.
"""Running duvid --json on the managed host and reading its report."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os


def duvid_command(module):
    """The program and the options that every call takes, as separate argv items."""
    program = module.params['duvid']
    if os.sep in program:
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            module.fail_json(msg='duvid: %s is not an executable file' % program)
    else:
        program = module.get_bin_path(program, required=True)
    argv = [program, '--json']
    if module.params.get('port') is not None:
        argv += ['--port', module.params['port']]
    return argv


def run_duvid(module, args):
    """Runs duvid with ARGS (never through a shell) and returns (rc, report, stderr).

    duvid prints one JSON object whatever its exit status; output that is no
    such object (a crash, another program of that name) fails the task with
    what the program wrote on stderr.
    """
    argv = duvid_command(module) + args
    rc, out, err = module.run_command(argv)
    try:
        report = json.loads(out)
    except ValueError:
        report = None
    if not isinstance(report, dict):
        module.fail_json(msg=(err.strip() or out.strip() or 'duvid printed no report'),
                         rc=rc, cmd=argv, stdout=out, stderr=err)
    return rc, report, err
