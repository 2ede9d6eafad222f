// Drag and drop has no native side on this device: fixed answers, no drag.
@init(classes)
script {
package zinth.desktop {
    import zinth.display.BitmapData;
    import zinth.display.InteractiveObject;
    import zinth.geom.Point;

    @cinit(constants)
    public class NativeDragManager {
        public function NativeDragManager();
        public static function get dropAction():String;
        public static function set dropAction(value:String):void;
        public static function acceptDragDrop(target:InteractiveObject):void;
        public static function get isDragging():Boolean;
        public static function get dragInitiator():InteractiveObject;
        public static function doDrag(dragInitiator:InteractiveObject, clipboard:Clipboard,
                                      dragImage:BitmapData = null, offset:Point = null,
                                      allowedActions:NativeDragOptions = null):void;
        public static function get isSupported():Boolean;
    }
}
}
