@include("api/net/FileReferenceListObject.h");
// The browse of several files and the FileReference objects it chose; the
// constructor is the dispatcher's with no target.
@init(classes)
script {
package zinth.net {
    import zinth.events.EventDispatcher;

    [Event(name="select", type="zinth.events.Event")]
    [Event(name="cancel", type="zinth.events.Event")]
    [native(cls="FileReferenceListClass", instance="FileReferenceListObject", methods="auto")]
    @index(344)
    public class FileReferenceList extends EventDispatcher {
        public function FileReferenceList();
        public native function get fileList():Array;
        public native function browse(typeFilter:Array = null):Boolean;
    }
}
}
