#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 Vexo. All rights reserved.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: profile_info
short_description: Reads a terminal's device settings as a profile
description:
  - Runs C(duvid --json status) on the managed host and returns the settings of the devices
    asked for as one profile, C(profile), the same that C(duvid profile save) writes.
  - Register it and hand C(profile) to C(duvid.setup.profile) as C(content) on other
    terminals, or keep it with C(ansible.builtin.copy) and C(content).
  - A device asked for that is absent or does not answer fails the task, with its
    C(status) and C(error) from duvid's report; a profile without it would leave that
    device unset on the terminals that take it.
  - The card reader and the cash drawer are reached over USB as C(duvid) finds them; to
    reach a simulated terminal, set C(DUVID_HID) in the play's C(environment).
version_added: 1.1.0
author:
  - Vexo
options:
  sections:
    description:
      - The devices whose settings the profile holds, by their keys in a profile.
    type: list
    elements: str
    choices: [dallas, msr, drawer]
    default: [dallas, msr]
notes:
  - Reads only; runs the same in check mode.
extends_documentation_fragment:
  - duvid.setup.duvid
'''

EXAMPLES = r'''
- name: Read the model terminal's settings
  duvid.setup.profile_info:
    port: /dev/ttyS4
    sections: [dallas, msr, drawer]
  register: model

- name: Keep them on the controller
  ansible.builtin.copy:
    content: "{{ model.profile | to_nice_json }}"
    dest: "profiles/{{ inventory_hostname }}.json"
  delegate_to: localhost
'''

RETURN = r'''
profile:
  description: The settings of the devices asked for, as a profile (format 1).
  returned: success
  type: dict
  sample:
    duvid-profile: 1
    dallas: {enable: true, prefix: {mode: default}, suffix: {mode: default},
             removal: true, removalCode: {mode: default}, checksum: false, ascii: false}
    drawer: {supplyVoltage: 12}
duvid:
  description: duvid's report, the JSON object of C(duvid --json status) (version 2).
  returned: always
  type: dict
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.duvid.setup.plugins.module_utils.duvid import run_duvid

# The profile format this module writes, as duvid profile save does.
PROFILE_FORMAT = 1


def main():
    module = AnsibleModule(
        argument_spec=dict(
            sections=dict(type='list', elements='str', choices=['dallas', 'msr', 'drawer'],
                          default=['dallas', 'msr']),
            port=dict(type='str'),
            duvid=dict(type='str', default='duvid'),
            timeout=dict(type='int', default=120),
        ),
        supports_check_mode=True,
    )
    sections = module.params['sections']
    if not sections:
        module.fail_json(msg='sections: name at least one device (dallas, msr, drawer)')
    if len(set(sections)) != len(sections):
        module.fail_json(msg='sections: a device is named twice')
    rc, report, err = run_duvid(module, ['status'])
    if report.get('status') in ('bad-input', 'failure'):
        module.fail_json(msg=report.get('error') or err.strip(), rc=rc, duvid=report, stderr=err)
    held = report.get('settings') or {}
    profile = {'duvid-profile': PROFILE_FORMAT}
    for key in sections:
        if key not in held:
            device = report.get(key) or {}
            module.fail_json(msg='%s: not read (%s): %s' % (key, device.get('status', 'not reported'),
                                                            device.get('error', '')),
                             rc=rc, duvid=report)
        profile[key] = held[key]
    module.exit_json(changed=False, profile=profile, duvid=report)


if __name__ == '__main__':
    main()
