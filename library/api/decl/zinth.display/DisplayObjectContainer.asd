// Declared by name, base and metadata so far; its members come with the
// display natives.
@index(409) @init(classes)
script {
package zinth.display {
    [native(cls="ContainerClass", instance="ContainerObject", methods="auto", customconstruct="true")]
    @index(425) @placeholder(bodies)
    public class DisplayObjectContainer extends InteractiveObject {
        public function DisplayObjectContainer();
    }
}
}
