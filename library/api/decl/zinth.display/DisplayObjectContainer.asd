@include("api/display/ContainerObject.h");
// The display objects that hold children: the child-list natives, tab and
// mouse switches for the children, and the point queries.
@index(409) @init(classes)
script {
package zinth.display {
    import zinth.geom.Point;
    import zinth.text.TextSnapshot;

    [native(cls="ContainerClass", instance="ContainerObject", methods="auto", customconstruct="true")]
    @index(425)
    public class DisplayObjectContainer extends InteractiveObject {
        public function DisplayObjectContainer();
        private native function ctor():void;
        public native function addChild(child:DisplayObject):DisplayObject;
        public native function addChildAt(child:DisplayObject, index:int):DisplayObject;
        public native function removeChild(child:DisplayObject):DisplayObject;
        public native function removeChildAt(index:int):DisplayObject;
        public native function getChildAt(index:int):DisplayObject;
        public native function getChildByName(name:String):DisplayObject;
        public native function getChildIndex(child:DisplayObject):int;
        public native function setChildIndex(child:DisplayObject, index:int):void;
        public native function swapChildren(child1:DisplayObject, child2:DisplayObject):void;
        public native function swapChildrenAt(index1:int, index2:int):void;
        public native function contains(child:DisplayObject):Boolean;
        public native function get numChildren():int;
        public native function get textSnapshot():TextSnapshot;
        public native function getObjectsUnderPoint(point:Point):Array;
        public native function areInaccessibleObjectsUnderPoint(point:Point):Boolean;
        public native function get tabChildren():Boolean;
        public native function set tabChildren(enable:Boolean):void;
        public native function get mouseChildren():Boolean;
        public native function set mouseChildren(enable:Boolean):void;
    }
}
}
