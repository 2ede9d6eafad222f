// The loaded movie's script block of the sandbox-bridge movie: its
// document class, once its LoaderInfo is initialised, offers two of its
// methods through childSandboxBridge and reads what the parent offered.
@init(classes)
script {
package {
    import zinth.display.Sprite;
    import zinth.events.Event;

    public class BridgeChild extends Sprite {
        // Listens for its LoaderInfo's "init".
        public function BridgeChild();
        // Offers greet and fail, and records its sandbox type and the
        // parent's offered label.
        public function onInit(event:Event):void;
        // Calls the function with "child" and answers its result + "!".
        public function greet(f:Function):String;
        // Throws an Error with the message "child refused".
        public function fail():void;
    }
}
}
