# -*- coding: utf-8 -*-
# Copyright 2026 Vexo. All rights reserved.
"""Running duvid --json on the managed host and reading its report."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os
import threading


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
    timeout = module.params.get('timeout') or 120
    stopped = []
    timers = []

    def watch(process):
        # Bounded by the clock: a duvid that hangs is asked to end (it then
        # lets the serial port go), and ended if it does not.
        def stop():
            stopped.append(True)
            process.terminate()
            timers.append(threading.Timer(5, process.kill))
            timers[-1].daemon = True
            timers[-1].start()
        timers.append(threading.Timer(timeout, stop))
        timers[0].daemon = True
        timers[0].start()

    try:
        rc, out, err = module.run_command(argv, before_communicate_callback=watch)
    finally:
        for timer in timers:
            timer.cancel()
    if stopped:
        module.fail_json(msg='duvid did not end within %d s (the timeout) and was stopped' % timeout,
                         rc=rc, cmd=argv, stdout=out, stderr=err)
    try:
        report = json.loads(out)
    except ValueError:
        report = None
    if not isinstance(report, dict):
        module.fail_json(msg=(err.strip() or out.strip() or 'duvid printed no report'),
                         rc=rc, cmd=argv, stdout=out, stderr=err)
    return rc, report, err
