@include("api/text/CSMSettingsClass.h");
@init(classes)
script {
package zinth.text {
    [native(cls="CSMSettingsClass", instance="CSMSettingsObject", methods="auto")]
    @index(20) @cinit(constants)
    public final class CSMSettings {
        @storeSlots public function CSMSettings(fontSize:Number, insideCutoff:Number, outsideCutoff:Number);
        public var fontSize:Number;
        public var insideCutoff:Number;
        public var outsideCutoff:Number;
    }
}
}
