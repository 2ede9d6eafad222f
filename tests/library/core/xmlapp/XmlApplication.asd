// An application block loaded after the core block: its entry script builds
// an XML value from text, queries it, edits it through XMLLists while a
// notification function watches, and prints the result.
script {
package {
    // The text the entry script printed.
    public var printed:String;
    // One line per notification: current target, type, target, value, detail.
    public var seen:String = "";

    // The notification function the entry script sets on the root.
    @multiname("localName") @multiname("seen")
    public function watch(currentTarget:Object, type:String, target:Object, value:Object, detail:Object):void;

    // The edits on the text source; answers what the entry script prints.
    @lazyName("XML") @multiname("descendants") @multiname("attribute") @multiname("toXMLString")
    @multiname("setNotification") @multiname("watch") @multiname("group") @multiname("item")
    @multiname("kind") @multiname("appendChild") @multiname("fresh") @multiname("seen")
    public function edit(source:String):String;
}
}
