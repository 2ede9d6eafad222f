@init(classes)
script {
package zinth.events {
    import zinth.desktop.Clipboard;
    import zinth.desktop.NativeDragOptions;
    import zinth.display.InteractiveObject;

    @index(397) @cinit(constants)
    public class NativeDragEvent extends MouseEvent {
        public function NativeDragEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = true,
                                        localX:Number = NaN, localY:Number = NaN,
                                        relatedObject:InteractiveObject = null, clipboard:Clipboard = null,
                                        allowedActions:NativeDragOptions = null, dropAction:String = null,
                                        controlKey:Boolean = false, altKey:Boolean = false,
                                        shiftKey:Boolean = false, commandKey:Boolean = false);
        public var clipboard:Clipboard;
        public var allowedActions:NativeDragOptions;
        public var dropAction:String;

        override public function clone():Event;
        override public function toString():String;

        public static const NATIVE_DRAG_ENTER:String = "nativeDragEnter";
        public static const NATIVE_DRAG_OVER:String = "nativeDragOver";
        public static const NATIVE_DRAG_DROP:String = "nativeDragDrop";
        public static const NATIVE_DRAG_EXIT:String = "nativeDragExit";
        public static const NATIVE_DRAG_START:String = "nativeDragStart";
        public static const NATIVE_DRAG_UPDATE:String = "nativeDragUpdate";
        public static const NATIVE_DRAG_COMPLETE:String = "nativeDragComplete";
    }
}
}
