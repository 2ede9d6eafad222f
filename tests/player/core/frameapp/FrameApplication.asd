// A movie's script block for the frame-broadcast tests: a document class
// that counts the "enterFrame" events it receives, and a class that is no
// Sprite (a main class the player must refuse).
@init(classes)
script {
package {
    import zinth.display.Sprite;
    import zinth.events.Event;
    import zinth.events.EventDispatcher;

    public class Counter extends Sprite {
        // Listens for "enterFrame".
        @lazyString("enterFrame") @multiname("onEnterFrame")
        public function Counter();
        // Counts the event and traces "enterFrame " and the count.
        public function onEnterFrame(event:Event):void;
    }

    public class Plain extends EventDispatcher {
        public function Plain();
    }
}
}
