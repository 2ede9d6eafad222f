@init(classes)
script {
package zinth.desktop {
    import zinth.events.ErrorEvent;
    import zinth.utils.IDataInput;

    @index(122) @cinit(constants)
    public interface IFilePromise {
        @inum(57) function get relativePath():String;
        @inum(58) function get isAsync():Boolean;
        @inum(59) function open():IDataInput;
        @inum(60) function close():void;
        @inum(61) function reportError(e:ErrorEvent):void;
    }
}
}
