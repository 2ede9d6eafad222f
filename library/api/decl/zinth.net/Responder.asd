@include("api/net/ResponderObject.h");
// The callbacks of an asynchronous answer: the constructor stores both
// functions through the native ctor.
@init(classes)
script {
package zinth.net {
    [native(cls="ResponderClass", instance="ResponderObject", methods="auto")]
    @index(87) @cinit(constants)
    public class Responder {
        public function Responder(result:Function, status:Function = null);
        internal native function ctor(result:Function, status:Function):void;
    }
}
}
