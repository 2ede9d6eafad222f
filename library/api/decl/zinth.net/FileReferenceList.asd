@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [Event(name="select", type="zinth.events.Event")]
    [Event(name="cancel", type="zinth.events.Event")]
    [native(cls="FileReferenceListClass", instance="FileReferenceListObject", methods="auto")]
    @index(344) @placeholder(bodies)
    public class FileReferenceList extends EventDispatcher {
        public function FileReferenceList();
        public native function get fileList():Array;
        public native function browse(typeFilter:Array = null):Boolean;
    }
}
}
