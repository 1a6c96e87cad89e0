#!/usr/bin/env python3
"""Tests of cmake/check_layers.py on planted trees: each rule is broken once and kept once."""
import importlib.util
import os
import sys
import tempfile
import unittest

_spec = importlib.util.spec_from_file_location("check_layers", sys.argv.pop(1))
check_layers = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(check_layers)

WIDGETS = {"QWidget", "QDialog", "QLabel"}


def plant(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def faults_of(files):
    with tempfile.TemporaryDirectory() as root:
        plant(root, files)
        return check_layers.check_tree(root, WIDGETS)


class LayerRules(unittest.TestCase):
    def test_each_broken_rule_is_reported_with_file_and_line(self):
        # (file, its text, the start of the one fault expected)
        cases = [
            ("core/A.h", '#pragma once\n#include "app/main/X.h"\n', 'core/A.h:2: #include "app/main/X.h"'),
            ("view/child/C.h", '#include "app/prefs/P.h"\n', 'view/child/C.h:1:'),
            ("instrument/otdr/O.cpp", '#include "app/modules/M.h"\n', 'instrument/otdr/O.cpp:1:'),
            ("app/batch/B.cpp", '#include "modules/analysis/automat/D.h"\n', 'app/batch/B.cpp:1:'),
            ("trace/T.cpp", '#include "view/TrcDraw.h"\n', 'trace/T.cpp:1:'),
            ("settings/S.cpp", '#include "instrument/otdr/TOTDR.h"\n', 'settings/S.cpp:1:'),
            ("modules/flash/F.cpp", '#include "app/modules/U.h"\n', 'modules/flash/F.cpp:1:'),
            ("tools/tracecard/T.cpp", '  #  include "app/main/E.h"\n', 'tools/tracecard/T.cpp:1:'),
            ("core/W.cpp", "#include <QWidget>\n", "core/W.cpp:1: #include <QWidget>"),
            ("trace/W.cpp", "#include <QtWidgets/QDialog>\n", "trace/W.cpp:1:"),
            ("instrument/TUnit.h", "#include <QLabel>\n", "instrument/TUnit.h:1:"),
            ("instrument/TPort.h", '#include "ui/TColor.h"\n', "instrument/TPort.h:1:"),
            ("plugin/P.h", "#include <QtWidgets>\n", "plugin/P.h:1:"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path):
                faults = faults_of({path: text})
                self.assertEqual(len(faults), 1, faults)
                self.assertTrue(faults[0].startswith(expected), faults[0])

    def test_includes_that_keep_the_rules_pass(self):
        faults = faults_of({
            "app/main/M.cpp": '#include "view/child/C.h"\n#include "instrument/otdr/TOTDR.h"\n#include <QWidget>\n',
            "view/child/C.h": '#include "trace/TTrc.h"\n#include "settings/P.h"\n#include <QDialog>\n',
            "modules/flash/F.cpp": '#include "view/TrcDraw.h"\n#include "plugin/Args.h"\n#include <QDialog>\n',
            "instrument/windows/W.cpp": '#include "instrument/TPort.h"\n#include <QDialog>\n',
            "instrument/TPort.h": '#include "core/config/TIni.h"\n#include <QString>\n',
            "ui/U.h": '#include "core/config/TIni.h"\n#include <QWidget>\n',
            "core/A.cpp": '#include "A.h"\n#include "platform/P.h"\n#include <vector>\n',
            "tests/main/T.cpp": '#include "app/main/sd_Main.h"\n',
        })
        self.assertEqual(faults, [])

    def test_an_include_without_a_folder_is_taken_from_the_own_folder(self):
        self.assertEqual(faults_of({"trace/sub/Trc.cpp": '#include "Trc.h"\n'}), [])
        self.assertEqual(len(faults_of({"trace/sub/Trc.cpp": '#include "../../app/x.h"\n'})), 1)

    def test_program_exit_code_follows_the_faults(self):
        with tempfile.TemporaryDirectory() as root:
            plant(root, {"core/A.h": '#include "core/B.h"\n'})
            self.assertEqual(check_layers.main(["check", root]), 0)
            plant(root, {"core/B.h": '#include "ui/TColor.h"\n'})
            self.assertEqual(check_layers.main(["check", root]), 1)


if __name__ == "__main__":
    unittest.main()
