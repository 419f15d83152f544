#!/usr/bin/env python3
"""The layer check on scratch trees: a clean one passes, each kind of breach fails with its file,
line and rule."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-layers")


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as out:
        out.write(text)


def clean_tree(root):
    write(root, "base/json/json.h", "#pragma once\n#include <string>\n")
    write(root, "src/net/http.cpp", '#include "base/json/json.h"\n#include "src/net/http.h"\n')
    write(root, "src/CMakeLists.txt", "velpra_layer(velpra_backend\n  LIBS\n    velpra_base)\n")
    write(root, "framework/io/io.cpp", '#include "base/json/json.h"\n')
    write(root, "framework/platform/qt/window.cpp",
          "#include <QWindow>\n#include <qt6keychain/keychain.h>\n")
    write(root, "ui-library/use/storage.cpp",
          '#include "framework/io/io.h"\n#include <queue>\n')
    write(root, "app/main.cpp", '#include "src/net/http.h"\n#include "ui-library/use/storage.h"\n'
                                '#include "framework/platform/qt/dbus_notifications.h"\n')
    # Tests and test helpers drive the Qt back end directly.
    write(root, "app/notify/notices_test.cpp",
          '#include "framework/platform/qt/testing/private_bus.h"\n')
    write(root, "ui-library/components/testing/window.h",
          '#include "framework/platform/qt/scene_renderer.h"\n')
    write(root, "app/CMakeLists.txt", "velpra_layer(velpra_app LIBS vorl velpra_backend)\n")


def run(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            clean_tree(root)
            self.assertEqual(run(root), (0, "check-layers: every include and link points the "
                                            "allowed way\n"))

    def test_each_breach_names_file_line_and_rule(self):
        cases = [
            ("framework/asset/image.cpp", '#include <vector>\n#include "src/images/decode.h"\n',
             'framework/asset/image.cpp:2: framework/ may include base/, framework/ only, '
             'not src/ ("src/images/decode.h")\n'),
            ("src/storage/db.cpp", '#include "framework/app/app.h"\n',
             'src/storage/db.cpp:1: src/ may include base/, src/ only, '
             'not framework/ ("framework/app/app.h")\n'),
            ("base/log/log.cpp", '\n\n#include "src/net/http.h"\n',
             'base/log/log.cpp:3: base/ may include base/ only, not src/ ("src/net/http.h")\n'),
            ("ui-library/use/keys.cpp", '#include "app/credentials/keyring.h"\n',
             'ui-library/use/keys.cpp:1: ui-library/ may include base/, framework/, ui-library/ '
             'only, not app/ ("app/credentials/keyring.h")\n'),
            ("app/credentials/keyring.cpp", "#include <qt6keychain/keychain.h>\n",
             "app/credentials/keyring.cpp:1: Qt and QtKeychain headers only under "
             "framework/platform/qt/ (<qt6keychain/keychain.h>)\n"),
            ("framework/window/window.h", "#pragma once\n#include <QtGui/QWindow>\n",
             "framework/window/window.h:2: Qt and QtKeychain headers only under "
             "framework/platform/qt/ (<QtGui/QWindow>)\n"),
            ("ui-library/use/notification.cpp",
             '#include "framework/platform/desktop_notifications.h"\n'
             '#include "framework/platform/qt/dbus_notifications.h"\n',
             'ui-library/use/notification.cpp:2: framework/platform/qt/ is included by framework/ '
             'and app/main.cpp only, through its Qt-free interfaces elsewhere '
             '("framework/platform/qt/dbus_notifications.h")\n'),
            ("app/start/launch.cpp", '#include "framework/platform/qt/qt_window.h"\n',
             'app/start/launch.cpp:1: framework/platform/qt/ is included by framework/ and '
             'app/main.cpp only, through its Qt-free interfaces elsewhere '
             '("framework/platform/qt/qt_window.h")\n'),
            ("framework/CMakeLists.txt", "velpra_layer(fw\n  DIRS .\n  LIBS velpra_backend Qt6::Gui)\n",
             "framework/CMakeLists.txt:3: framework/ may link base/, framework/ only, "
             "not src/ (velpra_backend)\n"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path), tempfile.TemporaryDirectory() as root:
                clean_tree(root)
                write(root, path, text)
                self.assertEqual(run(root), (1, expected))

    def test_a_tree_without_layers_is_refused(self):
        with tempfile.TemporaryDirectory() as root:
            self.assertEqual(run(root)[0], 2)


if __name__ == "__main__":
    unittest.main()
