// Declared by name, base, metadata and constructor so far; its other members
// come with the video natives.
@index(396) @init(classes)
script {
package zinth.media {
    import zinth.display.DisplayObject;

    [native(cls="VideoClass", instance="VideoObject", methods="auto", customconstruct="true")]
    @index(412) @placeholder(bodies)
    public class Video extends DisplayObject {
        public function Video(width:int = 320, height:int = 240);
        private native function ctor(width:int, height:int):void;
    }
}
}
