// Declared by name, base, metadata and constructor so far; its other members
// come with the container natives.
@index(409) @init(classes)
script {
package zinth.display {
    [native(cls="ContainerClass", instance="ContainerObject", methods="auto", customconstruct="true")]
    @index(425) @placeholder(bodies)
    public class DisplayObjectContainer extends InteractiveObject {
        public function DisplayObjectContainer();
        private native function ctor():void;
    }
}
}
