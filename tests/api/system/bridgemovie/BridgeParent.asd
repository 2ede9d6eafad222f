// The loading movie's script block of the sandbox-bridge movie: a Loader
// subclass, placed on the movie's first frame, that loads the child movie
// from its site, offers an object to it through parentSandboxBridge once
// the content is initialised, and once the child completed uses what the
// child offered.
@init(classes)
script {
package {
    import zinth.display.Loader;
    import zinth.events.Event;

    public class BridgeLoader extends Loader {
        // Listens for "init" and "complete" and loads the child movie.
        public function BridgeLoader();
        // Offers the parent's object (binding the content cleared the
        // bridges; the child's own "init" listener comes after this one).
        public function onInit(event:Event):void;
        // Calls the child's bridge, reads what the player tells the parent
        // and asks for a collection.
        public function onComplete(event:Event):void;
        // The function the parent hands the child: "parent got " + text.
        public function answer(text:String):String;
    }
}
}
