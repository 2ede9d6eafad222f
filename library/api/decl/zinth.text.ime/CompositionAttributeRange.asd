@init(classes)
script {
package zinth.text.ime {
    [Version("10.1")]
    @index(110) @cinit(constants)
    public final class CompositionAttributeRange {
        @storeSlots public function CompositionAttributeRange(relativeStart:int, relativeEnd:int, selected:Boolean,
                                                              converted:Boolean);
        public var relativeStart:int;
        public var relativeEnd:int;
        public var selected:Boolean;
        public var converted:Boolean;
    }
}
}
