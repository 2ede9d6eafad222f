// Declared by name, base and metadata so far; its members come with the
// display natives.
@index(415) @init(classes)
script {
package zinth.display {
    [native(cls="SpriteClass", instance="SpriteObject", methods="auto", customconstruct="true")]
    @index(431) @placeholder(bodies)
    public class Sprite extends DisplayObjectContainer {
        public function Sprite();
        private native function constructChildren():void;
    }
}
}
