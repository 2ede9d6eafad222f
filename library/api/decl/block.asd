// The API block's facts that no one script holds: the URIs whose public names
// carry the API version they belong to (the player's configuration lists the
// same URIs, in the same byte order). A public name under one of them is
// written with U+E000 + its version (@api, 660 by default).
@versioned("", "__AS3__.vec", "telvo.utils", "tolvane", "zinth.accessibility", "zinth.automation",
           "zinth.data", "zinth.debugger", "zinth.desktop", "zinth.display", "zinth.errors", "zinth.events",
           "zinth.external", "zinth.filesystem", "zinth.filters", "zinth.geom", "zinth.globalization",
           "zinth.html", "zinth.html.script", "zinth.media", "zinth.net", "zinth.net.dns", "zinth.net.drm",
           "zinth.printing", "zinth.profiler", "zinth.sampler", "zinth.security", "zinth.sensors",
           "zinth.system", "zinth.text", "zinth.text.engine", "zinth.text.ime", "zinth.ui", "zinth.utils",
           "zinth.xml");

// Where to find the class indices: the ones other code names are pinned on
// their classes (@index); a native class whose record must fall between two
// pinned records (the native-class table ascends by class index) is pinned to
// the first index free between them; an interface whose method numbers must
// come in a given order, and a base that must precede its pinned subclass,
// carry a chosen index (listed by test_api_block); reserved.asd holds the
// indices no described class takes. Every other class takes a free index in
// declaration order.
