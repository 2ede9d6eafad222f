// The tokenizer behind XMLDocument.parseXML, one token per getNext call,
// handed out in a reused XMLTag record.
@init(classes)
script {
package zinth.xml {
    [native(cls="XMLTagClass", instance="XMLTagObject", methods="auto")]
    @index(141)
    internal final class XMLTag {
        public function XMLTag();
        public native function get type():uint;
        public native function set type(value:uint):void;
        public native function get empty():Boolean;
        public native function set empty(value:Boolean):void;
        public native function get value():String;
        public native function set value(v:String):void;
        public native function get attrs():Object;
        public native function set attrs(value:Object):void;
    }

    [native(cls="XMLParserClass", instance="XMLParserObject", methods="auto")]
    @index(140)
    internal final class XMLParser {
        public function XMLParser();
        public native function startParse(source:String, ignoreWhite:Boolean):void;
        public native function getNext(tag:XMLTag):int;
    }
}
}
