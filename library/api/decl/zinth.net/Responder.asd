@init(classes)
script {
package zinth.net {
    [native(cls="ResponderClass", instance="ResponderObject", methods="auto")]
    @index(87) @cinit(constants) @placeholder(bodies)
    public class Responder {
        public function Responder(result:Function, status:Function = null);
        internal native function ctor(result:Function, status:Function):void;
    }
}
}
