@init(classes)
script {
package zinth.printing {
    @cinit(constants)
    public class PrintJobOptions {
        public function PrintJobOptions(printAsBitmap:Boolean = false);
        public var printAsBitmap:Boolean;
        [Version("oxu2.0")] public function set printMethod(value:String):void;
        [Version("oxu2.0")] public function get printMethod():String;
        private var _printMethod:String;
        [Version("oxu2.0")] public var pixelsPerInch:Number;
    }
}
}
