// The dispatcher interface: its method numbers follow the core block's.
@init(classes)
script {
package zinth.events {
    @index(18) @cinit(constants)
    public interface IEventDispatcher {
        @inum(35) function addEventListener(type:String, listener:Function, useCapture:Boolean = false,
                                            priority:int = 0, useWeakReference:Boolean = false):void;
        @inum(36) function removeEventListener(type:String, listener:Function, useCapture:Boolean = false):void;
        @inum(37) function dispatchEvent(event:Event):Boolean;
        @inum(38) function hasEventListener(type:String):Boolean;
        @inum(39) function willTrigger(type:String):Boolean;
    }
}
}
