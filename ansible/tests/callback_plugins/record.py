# -*- coding: utf-8 -*-
# Copyright 2026 Vexo. All rights reserved.
"""A stdout callback for the collection's tests: at the end of the run, one
JSON object with each task's result on each host and the recap of each host.

ansible-core alone has no JSON callback (that one comes with a collection
that Debian's ansible-core does not bring), and the tests read results, not
screen text.
"""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
name: record
type: stdout
short_description: each task's result on each host as one JSON object
description:
  - At the end of the run, prints one JSON object with the plays, in each its
    tasks with the result on each host, and the recap of each host (stats).
'''

import json

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = 'stdout'
    CALLBACK_NAME = 'record'

    def __init__(self, *args, **kwargs):
        super(CallbackModule, self).__init__(*args, **kwargs)
        self.plays = []

    def v2_playbook_on_play_start(self, play):
        self.plays.append({'play': {'name': play.get_name()}, 'tasks': []})

    def v2_playbook_on_task_start(self, task, is_conditional):
        self.plays[-1]['tasks'].append({'task': {'name': task.get_name()}, 'hosts': {}})

    def _record(self, result, **flags):
        entry = dict(result._result)
        entry.update(flags)
        self.plays[-1]['tasks'][-1]['hosts'][result._host.get_name()] = entry

    def v2_runner_on_ok(self, result, **kwargs):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_playbook_on_stats(self, stats):
        recap = dict((host, stats.summarize(host)) for host in sorted(stats.processed))
        # default=str: a loop's items may hold what YAML made of them.
        self._display.display(json.dumps({'plays': self.plays, 'stats': recap}, default=str))
