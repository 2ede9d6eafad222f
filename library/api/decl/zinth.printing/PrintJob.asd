// Printing is not available here: every member is compiled. The class says
// printing is unsupported, answers the page and paper queries with zero or
// null, keeps orientation, printer and jobName so they read back what was
// assigned, and refuses the members that would print with the errors of a
// failed print job.
@include("library/api/printing/PrintJobClasses.h");
@index(346) @init(classes)
script {
package zinth.printing {
    import zinth.display.Sprite;
    import zinth.events.EventDispatcher;
    import zinth.geom.Rectangle;

    [native(cls="PrintJobClass", instance="PrintJobObject", methods="auto")]
    @index(358) @cinit(constants)
    public class PrintJob extends EventDispatcher {
        private var stubProperties:Object;

        public function PrintJob();
        @api(667) public static function get isSupported():Boolean;
        @api(668) public static function get supportsPageSetupDialog():Boolean;
        @api(668) public static function get active():Boolean;
        @api(668) public static function get printers():Vector.<String>;

        public function get paperHeight():int;
        public function get paperWidth():int;
        public function get pageHeight():int;
        public function get pageWidth():int;
        public function get orientation():String;
        @api(668) public function set orientation(value:String):void;
        @api(668) public function get printer():String;
        @api(668) public function set printer(value:String):void;
        @api(668) public function get jobName():String;
        @api(668) public function set jobName(value:String):void;
        @api(668) public function get paperArea():Rectangle;
        @api(668) public function get printableArea():Rectangle;
        @api(668) public function get maxPixelsPerInch():Number;
        @api(668) public function get isColor():Boolean;
        @api(668) public function get firstPage():int;
        @api(668) public function get lastPage():int;
        @api(668) public function get copies():int;
        @api(668) public function set copies(value:int):void;
        @api(668) public function selectPaperSize(paperSize:String):void;
        @api(668) public function terminate():void;
        @api(668) public function showPageSetupDialog():Boolean;
        public function start():Boolean;
        @api(668) public function start2(uiOptions:PrintUIOptions = null, showPrintDialog:Boolean = true):Boolean;
        public function send():void;
        public function addPage(sprite:Sprite, printArea:Rectangle = null, options:PrintJobOptions = null,
                                frameNum:int = 0):void;

        private function initStubProperties():void;
        private function setStubProperty(name:String, value:*):*;
        private function getStubProperty(name:String):*;
    }
}
}
