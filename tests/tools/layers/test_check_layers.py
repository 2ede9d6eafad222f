"""The layer checker finds upward includes and library cycles."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "layers"))
import check_layers  # noqa: E402


def write(root, path, text=""):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class IncludeRules(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                write(root, path, text)
            return check_layers.include_violations(root)

    def test_cases(self):
        cases = [
            # (files, number of violations)
            ({"vm/gc/A.h": "", "vm/core/B.h": '#include "vm/gc/A.h"\n'}, 0),
            ({"vm/gc/A.h": '#include "vm/core/B.h"\n', "vm/core/B.h": ""}, 1),
            ({"vm/objects/A.h": '#include "player/foundation/x/T.h"\n', "player/foundation/x/T.h": ""}, 1),
            ({"player/foundation/A.h": '#include "vm/values/strings/S.h"\n', "vm/values/strings/S.h": ""}, 0),
            ({"player/security/A.h": '#include "player/swf/S.h"\n', "player/swf/S.h": ""}, 1),
            ({"player/swf/A.h": '#include "render/software/R.h"\n', "render/software/R.h": ""}, 0),
            ({"render/gpu/interface/I.h": '#include "player/classic/C.h"\n', "player/classic/C.h": ""}, 1),
            # The sound decoders sit right above the foundation, the rest of the
            # sound subsystem between the display list and the core player.
            ({"player/classic/A.h": '#include "media/sound/decoders/D.h"\n', "media/sound/decoders/D.h": ""}, 0),
            ({"media/sound/decoders/D.h": '#include "player/swf/S.h"\n', "player/swf/S.h": ""}, 1),
            ({"media/sound/decoders/D.h": '#include "media/sound/mixer/M.h"\n', "media/sound/mixer/M.h": ""}, 1),
            ({"media/sound/mixer/M.h": '#include "player/display/P.h"\n', "player/display/P.h": ""}, 0),
            ({"media/sound/mixer/M.h": '#include "player/core/C.h"\n', "player/core/C.h": ""}, 1),
            # The core player, the player toplevel and the event dispatcher are
            # one layer: they include one another, the rest of the API
            # families sit above them, the sound mixer below.
            ({"player/core/C.h": '#include "api/toplevel/T.h"\n', "api/toplevel/T.h": ""}, 0),
            ({"api/toplevel/T.h": '#include "api/events/E.h"\n', "api/events/E.h": ""}, 0),
            ({"api/events/E.h": '#include "player/core/C.h"\n', "player/core/C.h": ""}, 0),
            ({"api/toplevel/T.h": '#include "api/display/D.h"\n', "api/display/D.h": ""}, 1),
            ({"api/display/D.h": '#include "api/toplevel/T.h"\n', "api/toplevel/T.h": ""}, 0),
            ({"player/display/P.h": '#include "api/events/E.h"\n', "api/events/E.h": ""}, 1),
            ({"api/events/E.h": '#include "media/sound/mixer/M.h"\n', "media/sound/mixer/M.h": ""}, 0),
            # The core player's topic folders and its answers share its rank:
            # they include one another and the API folders of that rank, the
            # layers below never include them and the API families above may.
            ({"player/core/tick/T.h": '#include "player/core/answers/A.h"\n', "player/core/answers/A.h": ""}, 0),
            ({"player/core/answers/A.h": '#include "player/core/input/I.h"\n', "player/core/input/I.h": ""}, 0),
            ({"player/core/script/S.h": '#include "api/events/E.h"\n', "api/events/E.h": ""}, 0),
            ({"api/toplevel/T.h": '#include "player/core/loading/L.h"\n', "player/core/loading/L.h": ""}, 0),
            ({"api/display/D.h": '#include "player/core/render/R.h"\n', "player/core/render/R.h": ""}, 0),
            ({"player/core/render/R.h": '#include "api/display/D.h"\n', "api/display/D.h": ""}, 1),
            ({"player/display/P.h": '#include "player/core/tick/T.h"\n', "player/core/tick/T.h": ""}, 1),
            ({"media/sound/live/L.h": '#include "player/core/sound/S.h"\n', "player/core/sound/S.h": ""}, 1),
            # The text services are a leaf: they include only themselves, anyone includes them.
            ({"text/services/A.h": '#include "text/services/layout/B.h"\n', "text/services/layout/B.h": ""}, 0),
            ({"text/services/A.h": '#include "vm/gc/G.h"\n', "vm/gc/G.h": ""}, 1),
            ({"text/services/layout/A.h": '#include "player/foundation/F.h"\n', "player/foundation/F.h": ""}, 1),
            ({"text/services/A.h": '#include "text/classic/C.h"\n', "text/classic/C.h": ""}, 1),
            ({"vm/gc/G.h": '#include "text/services/A.h"\n', "text/services/A.h": ""}, 0),
            ({"player/display/D.h": '#include "text/services/A.h"\n', "text/services/A.h": ""}, 0),
            # A header that does not exist in the tree (generated, system) is not judged.
            ({"vm/core/A.h": '#include "abc/builtin.h"\n'}, 0),
        ]
        for files, expected in cases:
            with self.subTest(files=sorted(files)):
                self.assertEqual(len(self.check(files)), expected)


class CoreFolders(unittest.TestCase):
    def unknown(self, folders):
        with tempfile.TemporaryDirectory() as root:
            for folder in folders:
                write(root, folder + "/A.h")
            return check_layers.unknown_core_folders(root)

    def test_known_folders_pass_and_a_new_one_is_named(self):
        cases = [
            # (folders holding a header, the folders reported)
            (["player/core", "player/core/tick", "player/core/answers"], []),
            (check_layers.CORE_FOLDERS, []),
            (["player/core/tick", "player/core/physics"], ["player/core/physics"]),
            (["player/core/input/keys"], ["player/core/input/keys"]),
            # Folders outside the core player are not its business.
            (["player/display/list", "api/display"], []),
        ]
        for folders, expected in cases:
            with self.subTest(folders=folders):
                reported = [line.split(":")[0] for line in self.unknown(folders)]
                self.assertEqual(reported, expected)


class GraphCycles(unittest.TestCase):
    def cycles(self, dot):
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, "deps.dot")
            with open(path, "w", encoding="utf-8") as f:
                f.write(dot)
            return check_layers.graph_cycles(path)

    def test_chain_has_no_cycle(self):
        dot = ('digraph "x" {\n"node0" [ label = "vm_gc" ];\n"node1" [ label = "vm" ];\n'
               '"node2" [ label = "player_foundation" ];\n"node1" -> "node0"\n"node2" -> "node1"\n}\n')
        self.assertEqual(self.cycles(dot), [])

    def test_circle_is_reported_with_its_names(self):
        dot = ('digraph "x" {\n"node0" [ label = "vm_core" ];\n"node1" [ label = "vm_values" ];\n'
               '"node0" -> "node1"\n"node1" -> "node0"\n}\n')
        found = self.cycles(dot)
        self.assertEqual(len(found), 1)
        self.assertIn("vm_core", found[0])
        self.assertIn("vm_values", found[0])


if __name__ == "__main__":
    unittest.main()
