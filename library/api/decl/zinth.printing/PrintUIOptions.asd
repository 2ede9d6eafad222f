@init(classes)
script {
package zinth.printing {
    [Version("oxu2.0")]
    @cinit(constants)
    public final class PrintUIOptions {
        @storeSlots public function PrintUIOptions();
        public var minPage:uint;
        public var maxPage:uint;
        public var disablePageRange:Boolean;
    }
}
}
