@include("api/display/SimpleButtonObject.h");
// A button of four state objects; its constructor assigns the states it is
// given through their native setters, then shows the up state.
@index(410) @init(classes)
script {
package zinth.display {
    import zinth.media.SoundTransform;

    [native(cls="SimpleButtonClass", instance="SimpleButtonObject", methods="auto", customconstruct="true")]
    @index(426)
    public class SimpleButton extends InteractiveObject {
        public function SimpleButton(upState:DisplayObject = null, overState:DisplayObject = null,
                                     downState:DisplayObject = null, hitTestState:DisplayObject = null);
        public native function get useHandCursor():Boolean;
        public native function set useHandCursor(value:Boolean):void;
        public native function get enabled():Boolean;
        public native function set enabled(value:Boolean):void;
        public native function get trackAsMenu():Boolean;
        public native function set trackAsMenu(value:Boolean):void;
        public native function get upState():DisplayObject;
        public native function set upState(value:DisplayObject):void;
        public native function get overState():DisplayObject;
        public native function set overState(value:DisplayObject):void;
        public native function get downState():DisplayObject;
        public native function set downState(value:DisplayObject):void;
        public native function get hitTestState():DisplayObject;
        public native function set hitTestState(value:DisplayObject):void;
        public native function get soundTransform():SoundTransform;
        public native function set soundTransform(sndTransform:SoundTransform):void;
        private native function _updateButton():void;
    }
}
}
