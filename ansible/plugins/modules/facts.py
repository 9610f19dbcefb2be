#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright 2026 Vexo. All rights reserved.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: facts
short_description: Gathers the state of a terminal's Dallas key reader, card reader and cash drawer
description:
  - Runs C(duvid --json status) on the managed host and returns its report and the settings
    of every device that answered as the fact C(ansible_facts.duvid).
  - A device that is absent or does not answer is a fact too, not a failure. Its entry in
    the report gives its C(status) and C(error), and it has no settings. The task fails only
    when C(duvid) itself cannot run or refuses its options.
  - The card reader and the cash drawer are reached over USB as C(duvid) finds them; to
    reach a simulated terminal, set C(DUVID_HID) in the play's C(environment).
version_added: 1.0.0
author:
  - Vexo
notes:
  - Reads only; runs the same in check mode.
extends_documentation_fragment:
  - duvid.setup.duvid
'''

EXAMPLES = r'''
- name: Gather the terminal's devices
  duvid.setup.facts:
    port: /dev/ttyS4

- name: Show what the Dallas reader holds
  ansible.builtin.debug:
    var: ansible_facts.duvid.settings.dallas

- name: Terminals whose card reader does not answer
  ansible.builtin.debug:
    msg: "{{ ansible_facts.duvid.status.msr.error }}"
  when: ansible_facts.duvid.status.msr.status != 'ok'
'''

RETURN = r'''
ansible_facts:
  description: The facts gathered.
  returned: always
  type: dict
  contains:
    duvid:
      description: The terminal's devices.
      returned: always
      type: dict
      contains:
        status:
          description: duvid's report, the JSON object of C(duvid --json status) (version 2),
            with an entry for each device (C(dallas), C(msr), C(drawer)) and its own C(status).
          returned: always
          type: dict
        settings:
          description:
            - The settings of each device that was read, by device; a device that is absent or
              did not answer has no entry.
            - Each as its section of a profile (C(drawer) gives C(supplyVoltage), in volts).
          returned: always
          type: dict
          sample:
            dallas: {enable: true, prefix: {mode: default}, suffix: {mode: default},
                     removal: true, removalCode: {mode: default}, checksum: false, ascii: false}
            drawer: {supplyVoltage: 12}
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.duvid.setup.plugins.module_utils.duvid import run_duvid

# duvid's own failures, as opposed to a device's: its options or an internal error.
DUVID_FAILURES = ('bad-input', 'failure')


def settings_of(report):
    """What each device that was read holds, as a profile's sections: duvid
    status gives them for every device it knows."""
    return report.get('settings') or {}


def main():
    module = AnsibleModule(
        argument_spec=dict(
            port=dict(type='str'),
            duvid=dict(type='str', default='duvid'),
            timeout=dict(type='int', default=120),
        ),
        supports_check_mode=True,
    )
    rc, report, err = run_duvid(module, ['status'])
    if report.get('status') in DUVID_FAILURES:
        module.fail_json(msg=report.get('error') or err.strip(), rc=rc, duvid=report, stderr=err)
    # No rc here: Ansible takes a result with a non-zero rc for a failure,
    # and a device that does not answer is a fact (status.exit has duvid's).
    module.exit_json(changed=False,
                     ansible_facts={'duvid': {'status': report, 'settings': settings_of(report)}})


if __name__ == '__main__':
    main()
