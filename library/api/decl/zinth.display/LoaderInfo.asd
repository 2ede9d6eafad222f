// Declared by name, base and metadata so far; its members come with the
// loader natives.
@index(340) @init(classes)
script {
package zinth.display {
    import zinth.events.EventDispatcher;

    [Event(name="httpStatus", type="zinth.events.HTTPStatusEvent")]
    [Event(name="unload", type="zinth.events.Event")]
    [Event(name="progress", type="zinth.events.ProgressEvent")]
    [Event(name="open", type="zinth.events.Event")]
    [Event(name="ioError", type="zinth.events.IOErrorEvent")]
    [Event(name="init", type="zinth.events.Event")]
    [Event(name="complete", type="zinth.events.Event")]
    [Exclude(name="dispatchEvent", kind="method")]
    [native(cls="LoaderInfoClass", instance="LoaderInfoObject", methods="auto")]
    @index(352) @placeholder(bodies)
    public class LoaderInfo extends EventDispatcher {
        public function LoaderInfo();
    }
}
}
