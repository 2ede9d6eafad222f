@init(classes)
script {
package zinth.events {
    import zinth.filesystem.File;

    [API("661")]
    @index(291) @api(661) @cinit(constants)
    public class InvokeEvent extends Event {
        public function InvokeEvent(type:String, bubbles:Boolean = false, cancelable:Boolean = false,
                                    dir:File = null, argv:Array = null, reason:String = "standard");
        private var m_dir:File;
        private var m_argv:Array;
        private var m_reason:String;

        override public function clone():Event;
        public function get currentDirectory():File;
        public function get arguments():Array;
        @api(664) public function get reason():String;

        public static const INVOKE:String = "invoke";
    }
}
}
