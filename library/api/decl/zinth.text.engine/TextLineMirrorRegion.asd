@include("api/text/engine/TextLineMirrorRegionObject.h");
// A part of a line whose mouse events are mirrored to another dispatcher;
// the text engine makes the instances.
@init(classes)
script {
package zinth.text.engine {
    import zinth.events.EventDispatcher;
    import zinth.geom.Rectangle;

    [native(cls="TextLineMirrorRegionClass", instance="TextLineMirrorRegionObject", methods="auto", customconstruct="true")]
    @index(216) @cinit(constants)
    public final class TextLineMirrorRegion {
        public function TextLineMirrorRegion();
        public native function get textLine():TextLine;
        public native function get nextRegion():TextLineMirrorRegion;
        public native function get previousRegion():TextLineMirrorRegion;
        public native function get mirror():EventDispatcher;
        public native function get element():ContentElement;
        public native function get bounds():Rectangle;
    }
}
}
