#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 Vexo. All rights reserved.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: profile
short_description: Applies a DuvidSetup profile to a terminal's Dallas key reader and card reader
description:
  - Runs C(duvid --json profile apply) on the managed host, which reads every device the
    profile names, writes only the settings that differ from what the device holds, and
    reads the devices back.
  - C(changed) comes from what the read-back shows changed, so a second run with the same
    profile reports C(changed=false).
  - The card reader and the cash drawer are reached over USB as C(duvid) finds them; to
    reach a simulated terminal, set C(DUVID_HID) in the play's C(environment).
version_added: 1.0.0
author:
  - Vexo
options:
  src:
    description:
      - Path of a profile file (JSON) on the managed host.
      - Mutually exclusive with C(content).
    type: path
  content:
    description:
      - The profile as a mapping, as the profile file would hold it
        (C(duvid-profile), C(dallas), C(msr), C(drawer)). It is handed to C(duvid) as a file
        in the module's temporary folder, which goes with it.
      - A bare C(on) key, which YAML 1.1 reads as the boolean C(true), is taken
        as C("on") (no key of a profile is a boolean).
      - Mutually exclusive with C(src).
    type: dict
  force:
    description:
      - Writes every device the profile names with its whole sequence
        (C(--force)), even the settings the device already holds.
    type: bool
    default: false
notes:
  - Check mode runs C(profile apply --dry-run), which reads the devices and writes nothing.
  - A device that was written but could not be read back afterwards counts as changed
    (it may hold some of the profile), with a warning.
  - Diff mode returns, per device, the settings that change with their values before
    and after (in check mode, those that would change).
  - A failure (the device does not answer, a setting not acknowledged or not held, a
    profile refused) fails that host only, with duvid's message in C(msg), its exit
    status in C(rc) and its report in C(duvid).
extends_documentation_fragment:
  - duvid.setup.duvid
'''

EXAMPLES = r'''
- name: Apply the shop's profile from a file on the terminal
  duvid.setup.profile:
    src: /etc/duvidsetup/shop.json
    port: /dev/ttyS4

- name: Apply a profile given in the play
  duvid.setup.profile:
    port: "{{ duvid_port }}"
    content:
      duvid-profile: 1
      dallas:
        checksum: true
        suffix: {mode: user, code: "K"}
      msr:
        carriageReturn: {"on": true, tracks: [true, false, false]}
        errorCode: {"on": true, code: "X"}
      drawer:
        supplyVoltage: 24
  register: applied

- name: Against a simulated terminal, whose USB devices are on a socket
  duvid.setup.profile:
    src: /tmp/shop.json
    port: /tmp/term1/com5
  environment:
    DUVID_HID: /tmp/term1/hid.sock
'''

RETURN = r'''
rc:
  description: duvid's exit status (0 done, 2 bad input, 3 not found, 4 no reply,
    5 not acknowledged, 8 written but not held).
  returned: always
  type: int
  sample: 0
duvid:
  description:
    - duvid's report, the JSON object of C(duvid --json profile apply) (version 2).
    - Per device (C(dallas), C(msr), C(drawer)) it gives C(planned) (what differs from the reading),
      C(written), C(changed) (what the read-back shows changed) and, once written,
      C(settings) (read back).
  returned: always
  type: dict
  sample:
    duvid: 2
    command: profile apply
    status: ok
    exit: 0
    file: /etc/duvidsetup/shop.json
    dryRun: false
    dallas:
      planned: [{setting: checksum, from: false, to: true}]
      written: true
      changed: [{setting: checksum, from: false, to: true}]
      status: ok
      verified: true
stderr:
  description: What duvid wrote on its standard error.
  returned: always
  type: str
  sample: ""
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.duvid.setup.plugins.module_utils.duvid import run_duvid

import json
import os

def unquote_on(value):
    """YAML 1.1 reads a bare `on` key as the boolean true; no profile key is
    a boolean, so such a key can only have been meant as "on"."""
    if isinstance(value, dict):
        return dict(('on' if key is True or key in ('True', 'true') else key, unquote_on(item))
                    for key, item in value.items())
    if isinstance(value, list):
        return [unquote_on(item) for item in value]
    return value


def devices_of(report):
    """The devices' entries of profile apply's report, by their keys: duvid
    gives each device an object of its own, and none of its own keys holds
    one."""
    return dict((key, entry) for key, entry in report.items() if isinstance(entry, dict))


def changes_of(report, key):
    """The entries of KEY ('planned' or 'changed') of each device, by device."""
    found = {}
    for device, entry in devices_of(report).items():
        entries = entry.get(key) or []
        if entries:
            found[device] = entries
    return found


def unverified_of(report):
    """The devices written without a read-back that says what they hold."""
    return sorted(device for device, entry in devices_of(report).items()
                  if entry.get('written') and not entry.get('verified'))


def diff_of(changes):
    before, after = {}, {}
    for device, entries in changes.items():
        before[device] = dict((entry['setting'], entry.get('from')) for entry in entries)
        after[device] = dict((entry['setting'], entry.get('to')) for entry in entries)
    return {'before': before, 'after': after}


def main():
    module = AnsibleModule(
        argument_spec=dict(
            src=dict(type='path'),
            content=dict(type='dict'),
            port=dict(type='str'),
            duvid=dict(type='str', default='duvid'),
            force=dict(type='bool', default=False),
            timeout=dict(type='int', default=120),
        ),
        mutually_exclusive=[('src', 'content')],
        required_one_of=[('src', 'content')],
        supports_check_mode=True,
    )

    args = ['profile', 'apply']
    if module.params['content'] is not None:
        # A file in the module's own temporary folder (removed with it), not
        # duvid's standard input: a program that ends before it reads its
        # input (one that refuses its command line) would break the pipe, and
        # the task would lose its message.
        path = os.path.join(module.tmpdir, 'profile.json')
        with open(path, 'w') as f:
            json.dump(unquote_on(module.params['content']), f)
        args.append(path)
    else:
        args.append(module.params['src'])
    if module.check_mode:
        args.append('--dry-run')
    if module.params['force']:
        args.append('--force')

    rc, report, err = run_duvid(module, args)

    # In check mode nothing is written: what would change is what differs now.
    changes = changes_of(report, 'planned' if module.check_mode else 'changed')
    # A device that was written but not read back may hold what was written
    # (a command applied whose ACK was lost): that is a change, unconfirmed.
    unverified = [] if module.check_mode else unverified_of(report)
    for device in unverified:
        module.warn('%s: written, but not read back: the device may hold some of the profile' % device)
    result = dict(changed=bool(changes) or bool(unverified), rc=rc, duvid=report, stderr=err)
    if module._diff:
        result['diff'] = diff_of(changes)
    if rc != 0:
        # A write that stopped part way may have changed some settings: changed says so.
        module.fail_json(msg=report.get('error') or err.strip() or 'duvid exited with status %d' % rc,
                         **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
