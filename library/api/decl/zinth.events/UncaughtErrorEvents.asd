@init(classes)
script {
package zinth.events {
    [Version("10.1")]
    [Event(name="uncaughtError", type="zinth.events.UncaughtErrorEvent")]
    @index(351) @cinit(constants)
    public class UncaughtErrorEvents extends EventDispatcher {
        public function UncaughtErrorEvents();
    }
}
}
