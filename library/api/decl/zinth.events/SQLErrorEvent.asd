@init(classes)
script {
package zinth.events {
    import zinth.errors.SQLError;

    [API("661")]
    @index(423) @api(661) @cinit(constants)
    public class SQLErrorEvent extends ErrorEvent {
        public function SQLErrorEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                      error:SQLError = null);
        private var _error:SQLError;
        public function get error():SQLError;
        override public function clone():Event;
        override public function toString():String;

        public static const ERROR:String = "error";
    }
}
}
