@include("api/text/engine/TextJustifierObject.h");
// Justification by stretching spaces (and letters): the spacings are native,
// clone copies them through cloneSpacing.
@init(classes)
script {
package zinth.text.engine {
    [native(cls="SpaceJustifierClass", instance="SpaceJustifierObject", methods="auto")]
    @index(332) @cinit(constants)
    public final class SpaceJustifier extends TextJustifier {
        public function SpaceJustifier(locale:String = "en", lineJustification:String = "unjustified", letterSpacing:Boolean = false);
        public native function get letterSpacing():Boolean;
        public native function set letterSpacing(value:Boolean):void;
        public native function get minimumSpacing():Number;
        public native function set minimumSpacing(value:Number):void;
        public native function get optimumSpacing():Number;
        public native function set optimumSpacing(value:Number):void;
        public native function get maximumSpacing():Number;
        public native function set maximumSpacing(value:Number):void;
        private native function cloneSpacing(justifier:SpaceJustifier):void;
        override public function clone():TextJustifier;
    }
}
}
