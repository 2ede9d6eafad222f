@init(classes)
script {
package zinth.text {
    [ExcludeClass]
    @index(127) @cinit(constants)
    public class TextRun {
        @storeSlots public function TextRun(beginIndex:int, endIndex:int, textFormat:TextFormat);
        public var beginIndex:int;
        public var endIndex:int;
        public var textFormat:TextFormat;
    }
}
}
