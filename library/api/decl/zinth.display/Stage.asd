@include("api/display/StageObject.h");
// Script 417: FocusDirection, then Stage. The stage's properties are native;
// its compiled members refuse the display-object properties a stage does not
// have, check the owner before the container and dispatcher members, and
// validate the focus, orientation and aspect-ratio arguments.
@index(417) @init(classes)
script {
package zinth.display {
    import zinth.accessibility.AccessibilityImplementation;
    import zinth.accessibility.AccessibilityProperties;
    import zinth.events.Event;
    import zinth.geom.Rectangle;
    import zinth.geom.Transform;
    import zinth.media.StageVideo;
    import zinth.text.TextSnapshot;

    [API("661")]
    @index(433) @api(661) @cinit(constants)
    public final class FocusDirection {
        @storeSlots public function FocusDirection();
        @api(660) public static const TOP:String = "top";
        @api(660) public static const BOTTOM:String = "bottom";
        @api(660) public static const NONE:String = "none";
    }

    [Event(name="stageVideoAvailability", type="zinth.events.StageVideoAvailabilityEvent")]
    [Event(name="orientationChange", type="zinth.events.StageOrientationEvent")]
    [Event(name="orientationChanging", type="zinth.events.StageOrientationEvent")]
    [Event(name="fullScreen", type="zinth.events.FullScreenEvent")]
    [Event(name="resize", type="zinth.events.Event")]
    [Event(name="mouseLeave", type="zinth.events.Event")]
    [native(cls="StageClass", instance="StageObject", methods="auto")]
    @index(434) @cinit(constants)
    public class Stage extends DisplayObjectContainer {
        private static const kInvalidParamError:uint = 2004;
        private static const INTERNAL_VIDEO_INDEX:int = 4000000;
        private static const INTERNAL_VIDEO_LAYER:String = "_telvo_internal_stage_video_simulator";
        private var _stageVideos:Vector.<StageVideo>;

        public function Stage();

        // The stage settings, natives.
        public static native function get supportsOrientationChange():Boolean;
        public native function get frameRate():Number;
        public native function set frameRate(value:Number):void;
        public native function invalidate():void;
        public native function get scaleMode():String;
        public native function set scaleMode(value:String):void;
        public native function get align():String;
        public native function set align(value:String):void;
        public native function get stageWidth():int;
        public native function set stageWidth(value:int):void;
        public native function get stageHeight():int;
        public native function set stageHeight(value:int):void;
        public native function get showDefaultContextMenu():Boolean;
        public native function set showDefaultContextMenu(value:Boolean):void;
        public native function get focus():InteractiveObject;
        public native function set focus(newFocus:InteractiveObject):void;
        public native function get colorCorrection():String;
        public native function set colorCorrection(value:String):void;
        public native function get colorCorrectionSupport():String;
        public native function isFocusInaccessible():Boolean;
        public native function get stageFocusRect():Boolean;
        public native function set stageFocusRect(on:Boolean):void;
        public native function get quality():String;
        public native function set quality(value:String):void;
        public native function get displayState():String;
        private native function set_displayState(value:String):void;
        public native function get simulatedDisplayState():String;
        public native function set simulatedDisplayState(value:String):void;
        public native function get fullScreenSourceRect():Rectangle;
        public native function set fullScreenSourceRect(value:Rectangle):void;
        public native function get simulatedFullScreenSourceRect():Rectangle;
        public native function set simulatedFullScreenSourceRect(value:Rectangle):void;
        @api(667) public native function get stageVideos():Vector.<StageVideo>;
        public native function get fullScreenWidth():uint;
        public native function get fullScreenHeight():uint;
        public native function get_simulatedFullScreenWidth():uint;
        public native function get_simulatedFullScreenHeight():uint;
        public native function get wmodeGPU():Boolean;
        @api(670) public native function get softKeyboardRect():Rectangle;
        @api(670) public native function get allowsFullScreen():Boolean;
        private native function requireOwnerPermissions():void;
        private native function requirePermissionForRemoveChildAt(index:int):Boolean;
        private native function requirePermissionForSwapChildrenAt(index1:int, index2:int):void;
        private native function _assignFocus(objectToFocus:InteractiveObject, direction:String):void;
        private native function desktop_set_displayState(value:String):void;
        private native function get _nativeWindow():NativeWindow;
        public native function get orientation():String;
        private native function set _orientation(value:String):void;
        private native function set _aspectRatio(value:String):void;
        public native function get deviceOrientation():String;
        public native function get autoOrients():Boolean;
        private native function setAutoOrients(value:Boolean):void;
        @api(671) public native function get supportedOrientations():Vector.<String>;

        // Display-object properties a stage refuses.
        override public function set name(value:String):void;
        override public function set mask(value:DisplayObject):void;
        override public function set visible(value:Boolean):void;
        override public function set x(value:Number):void;
        override public function set y(value:Number):void;
        @api(662) override public function set z(value:Number):void;
        override public function set scaleX(value:Number):void;
        override public function set scaleY(value:Number):void;
        @api(662) override public function set scaleZ(value:Number):void;
        override public function set rotation(value:Number):void;
        @api(662) override public function set rotationX(value:Number):void;
        @api(662) override public function set rotationY(value:Number):void;
        @api(662) override public function set rotationZ(value:Number):void;
        override public function set alpha(value:Number):void;
        override public function set cacheAsBitmap(value:Boolean):void;
        override public function set opaqueBackground(value:Object):void;
        override public function set scrollRect(value:Rectangle):void;
        override public function set filters(value:Array):void;
        override public function set blendMode(value:String):void;
        override public function set transform(value:Transform):void;
        override public function set accessibilityProperties(value:AccessibilityProperties):void;
        override public function set scale9Grid(value:Rectangle):void;
        override public function set tabEnabled(value:Boolean):void;
        override public function set tabIndex(value:int):void;
        override public function set focusRect(value:Object):void;
        override public function set mouseEnabled(value:Boolean):void;
        override public function set accessibilityImplementation(value:AccessibilityImplementation):void;
        override public function set width(value:Number):void;
        override public function set height(value:Number):void;
        override public function set contextMenu(value:NativeMenu):void;
        override public function get textSnapshot():TextSnapshot;

        // Container and dispatcher members behind the owner check.
        override public function addChild(child:DisplayObject):DisplayObject;
        override public function addChildAt(child:DisplayObject, index:int):DisplayObject;
        override public function setChildIndex(child:DisplayObject, index:int):void;
        override public function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                                  priority:int = 0, useWeakReference:Boolean = false):void;
        override public function dispatchEvent(event:Event):Boolean;
        override public function hasEventListener(type:String):Boolean;
        override public function willTrigger(type:String):Boolean;
        override public function get width():Number;
        override public function get height():Number;
        override public function get mouseChildren():Boolean;
        override public function set mouseChildren(value:Boolean):void;
        override public function get numChildren():int;
        override public function get tabChildren():Boolean;
        override public function set tabChildren(value:Boolean):void;

        // Container members without a check of their own.
        override public function getChildAt(index:int):DisplayObject;
        override public function getChildIndex(child:DisplayObject):int;
        override public function removeChild(child:DisplayObject):DisplayObject;
        override public function swapChildren(child1:DisplayObject, child2:DisplayObject):void;

        override public function removeChildAt(index:int):DisplayObject;
        override public function swapChildrenAt(index1:int, index2:int):void;
        public function set displayState(value:String):void;
        @api(661) public function assignFocus(objectToFocus:InteractiveObject, direction:String):void;
        @api(661) public function get nativeWindow():NativeWindow;
        @api(668) public function setOrientation(newOrientation:String):void;
        @api(668) public function setAspectRatio(newAspectRatio:String):void;
        @api(671) public function set autoOrients(value:Boolean):void;
        private function get isTVSimulation():Boolean;
        private function __stageVideos():Vector.<StageVideo>;
        private function _supportedOrientations_stubImpl():Vector.<String>;
    }
}
}
