#!/usr/bin/env python3
"""The udev rule check stands in for `udevadm verify` where there is none:
it must pass the rule we ship and refuse what udev would refuse or never
match. Usage: check_udev_rules_test.py PACKAGING-DIR"""
import importlib.machinery
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("check_udev_rules", os.path.join(HERE, "check-udev-rules"))
_spec = importlib.util.spec_from_loader("check_udev_rules", _loader)
check = importlib.util.module_from_spec(_spec)
_loader.exec_module(check)

GOOD = 'KERNEL=="hidraw*", ATTRS{idVendor}=="1c8a", ATTRS{idProduct}=="0201", TAG+="uaccess"'


class CheckUdevRules(unittest.TestCase):
    def test_the_shipped_rule_passes(self):
        self.assertEqual([], check.check_file(os.path.join(HERE, "69-duvidsetup.rules")))

    def test_faults_are_found(self):
        rows = [
            ('KERNEL=="hidraw*", ATTRS{idVendor}=="1C8A", TAG+="uaccess"', "lowercase"),
            ('KERNEL=="hidraw*", ATTRS{idProduct}=="201", TAG+="uaccess"', "lowercase"),
            ('KERNEL="hidraw*", OWNER=="root"', "cannot be matched"),
            ('KERNEL+="hidraw*"', "cannot be assigned"),
            ('KERNEL=="hidraw*", ATTRS=="1c8a"', "needs an attribute"),
            ('KERNEL{x}=="hidraw*"', "takes no attribute"),
            ('KERNEL=="hidraw*", TAGG+="uaccess"', "unknown key"),
            ('KERNEL=="hidraw*" TAG+="uaccess"', "comma must follow"),
            ('KERNEL=="hidraw*", TAG+="uaccess",', "comma ends"),
            ('KERNEL=="hidraw*, TAG+="uaccess"', "comma must follow"),  # a quote left open
            ('KERNEL=hidraw*', "cannot read"),
        ]
        for rule, why in rows:
            with self.subTest(rule=rule):
                faults = check.check_rule(rule)
                self.assertTrue(any(why in f for f in faults), faults)

    def test_files_name_the_line_and_join_continuations(self):
        text = "# comment\n\n" + GOOD + "\nKERNEL==\"hidraw*\", \\\n  TAGG+=\"uaccess\"\n" + GOOD + " \\\n"
        with tempfile.NamedTemporaryFile("w", suffix=".rules", delete=False) as f:
            f.write(text)
        try:
            faults = check.check_file(f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual([f.name + ":4: unknown key TAGG", f.name + ":6: the file ends inside a continued line"],
                         faults)


if __name__ == "__main__":
    unittest.main()
