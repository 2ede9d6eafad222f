// The loading movie's script block of the child-content test: a Loader
// subclass, placed on the movie's first frame, that loads the child movie's
// bytes with loadBytes (no context) and reports what its LoaderInfo tells.
@init(classes)
script {
package {
    import zinth.display.Loader;
    import zinth.events.Event;

    public class ChildLoader extends Loader {
        // Listens for "init" and "complete" on its LoaderInfo, then loads
        // the child movie's bytes.
        public function ChildLoader();
        // Records "init".
        public function onInit(event:Event):void;
        // Records the content's class, its named child, and the class the
        // child's application domain defines under that name.
        public function onComplete(event:Event):void;
    }
}
}
